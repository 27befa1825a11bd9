// compiler/table.h: owns the identifier table, txpom and txmain.
// enter adds an entry, position finds one; block fills in a procedure's adr
// and size, and the main block its last entry; nothing else writes the
// table. Entries are never cleared, so a reused slot keeps the fields that
// its new entry does not write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/limits.h"
#include "base/place.h"
#include "diagnostics/source.h"
#include "scanner/symbol.h"

namespace pl0 {

enum OOBJECT : std::int16_t { constant = 0, variable = 1, procedure = 2 };

struct VP {
  std::int16_t level;  // level of the declaring block; a constant's val
  std::int16_t adr;    // variable: frame address; procedure: code address
  std::int16_t size;   // procedure: data size of its block
};

struct TABENTRY {
  ALFA name;
  OOBJECT kind;
  VP vp;  // CO: a constant's val shares its storage with vp.level
  std::int16_t& val() { return vp.level; }
  std::int16_t val() const { return vp.level; }
};

// What the warnings need to know of an entry beyond TABENTRY: its name in
// full, where it was declared, and how the program uses it.
struct NOTE {
  std::string spelled;  // the whole name, not its first ten characters
  int line = 0;
  SOURCEPOS at;           // the name where it is declared
  bool assigned = false;  // a store into it was compiled
  bool told = false;      // a warning about its spelling was given
  SOURCEPOS first_read;   // the load compiled first, line 0 for none
};

struct IDTABLE {
  IDTABLE(CompileSource& rd, Console& con) : rd(rd), con(con) {}
  CompileSource& rd;                // for error 31
  Console& con;                     // for the capacity stop
  TABENTRY TABLE[TABLE_SIZE] = {};  // 0 is the sentinel and the main program
  std::int16_t txpom = 0;           // the entry made last, in any scope
  NOTE note[TABLE_SIZE];            // ORDER: note[k] is about TABLE[k]
  // The main program's last entry once its declarations are compiled:
  // entries 1 to txmain are its own, in the order of declaration. Later
  // entries are those of finished procedure blocks.
  std::int16_t txmain = 0;

  // Makes an entry at tx + 1 for the name in id, spelled in full at at;
  // a constant takes num.
  void enter(OOBJECT k, std::int16_t& tx, std::int16_t lev, std::int16_t& dx, const ALFA& id,
             std::int16_t& num, std::string_view spelled = {}, SOURCEPOS at = {});
  // The highest index from tx down to 1 named id, or 0.
  std::int16_t position(const ALFA& id, std::int16_t tx);
};

}  // namespace pl0

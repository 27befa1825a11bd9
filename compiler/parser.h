// compiler/parser.h: the one-pass compiler. Recursive descent over the
// scanner's symbols, generating code as it parses; each routine takes its
// stop set fsys, the table index tx and the level lev.
#pragma once
#include <cstdint>
#include <vector>

#include "compiler/code.h"
#include "compiler/table.h"
#include "diagnostics/source.h"
#include "diagnostics/symset.h"
#include "scanner/scanner.h"
#include "scanner/watch.h"

namespace pl0 {

// A construct that the compiler has opened and not closed yet, innermost
// first, for the message when the source ends inside it.
struct OPENED {
  COND cond;  // the early end inside it
  int line;   // where it opened
  const OPENED* outer;
  SYMPLACE at;  // its opening symbol
};

// A value that replaces the number of the main program's constant id
// when it is compiled: a grader's case sets its input this way, since
// constants are all the input a program has. declared tells whether the
// program declared it. pl0 and pl0run set none.
struct CONSTPRESET {
  ALFA id;
  std::int16_t value = 0;
  bool declared = false;
};

struct PARSER {
  CompileSource& src;  // what the scanner reads, where the errors go
  SCANNER& sc;
  IDTABLE& tab;
  CODESTORE& store;
  const STARTSETS& sets;
  int depth = 0;           // levels of nesting open, see NESTING_MAX
  std::int16_t scope = 0;  // the entry before the first of the block compiled
  // What is open, and whether symbols are skipped after an error, for the
  // message when the source ends early (the reader reads them then).
  const OPENED* opened = nullptr;
  bool skipping = false;
  // The last entry that the last lookup searched: the names in scope there,
  // for a message's "did you mean".
  std::int16_t looked = 0;
  // The constants that take other values than their declarations give;
  // null for none.
  std::vector<CONSTPRESET>* presets = nullptr;

  void block(std::int16_t lev, std::int16_t tx, const SYMSET& fsys);
  void constdeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx);
  void vardeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx);
  void statement(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void condition(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void expression(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void term(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void factor(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);

 private:
  void getsym() { sc.getsym(); }
  // Consumes s when it is the current symbol, else reports error n in its
  // condition c.
  void expect(SYMBOL s, int n, COND c) {
    if (sc.sym == s) {
      getsym();
    } else {
      error(n, c);
    }
  }
  void error(int n, COND c) { src.error(n, c); }
  // test, with skipping set while it runs: only the source's early end
  // reads it, which can come only once test skips, after its report.
  void test(const SYMSET& s1, const SYMSET& s2, int n, COND c) {
    skipping = true;
    pl0::test(sc, src, s1, s2, n, c);
    skipping = false;
  }
  // The place of the current symbol, or of the one before it, for an
  // instruction that comes from it; its line is kept for the run's messages.
  SOURCEPOS here() {
    src.keep(src.symbol.line);
    return sc.place();
  }
  SOURCEPOS here_before() {
    src.keep(src.previous.line);
    return src.place_of(src.previous);
  }
  // Appends an instruction that comes from the symbol at at, or from the
  // current symbol.
  void gen(FCT x, int y, int z, SOURCEPOS at) {
    store.gen(x, static_cast<std::int16_t>(y), static_cast<std::int16_t>(z));
    store.where[store.cx - 1] = at;
    if (src.watch != nullptr) src.watch->emitted(store.cx - 1);
  }
  void gen(FCT x, int y, int z) { gen(x, y, z, here()); }
  TABENTRY& entry(int i) { return tab.TABLE[i]; }
  // The listener, when one watches (scanner/watch.h); null for pl0 and pl0run.
  CompileWatch* watch() const { return src.watch; }

  // Enters the name id, spelled in full at at, after the warnings about a
  // name that this block declares already.
  void declare(OOBJECT k, std::int16_t& tx, std::int16_t lev, std::int16_t& dx, const ALFA& id,
               std::string_view spelled, SOURCEPOS at, std::int16_t& num);
  // The entry of the current identifier, or 0; warns when it is found under
  // another spelling.
  std::int16_t lookup(std::int16_t tx);
  // Warns about the variables of the block just compiled that are read and
  // never assigned.
  void check_variables(std::int16_t tx);
  // What statement, expression, term and factor do without recursing, in
  // routines of its own (parser.cpp says why).
  void assignment(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void call(std::int16_t tx, std::int16_t lev);
  void name_factor(std::int16_t tx, std::int16_t lev);
  void number_factor();
  void operand(OPR kind, const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
};

}  // namespace pl0

// lsp/analysis.h: owns what the compiler answers about one program, as an
// editor asks it: the reports, and from the compiler's own listener every
// declaration with its block, every use of a name with the declaration the
// table resolved it to, each statement with the code it compiled to. The
// queries below read these facts only; they know nothing of the protocol.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/place.h"
#include "compiler/code.h"
#include "compiler/table.h"
#include "diagnostics/report.h"

namespace pl0::lsp {

struct DECL {
  std::string spelled;  // the name in full
  ALFA key;             // its first ten characters, as the table knows it
  OOBJECT kind = variable;
  int level = 0;
  int value = 0;          // a constant's
  int adr = 0, size = 0;  // a variable's address; a procedure's code address and data size
  SOURCEPOS at;           // the name where it is declared
  int block = 0;          // the block that declares it (index into blocks)
  int body = -1;          // a procedure: the block of its own
};

struct USE {
  SOURCEPOS at;
  int decl = -1;  // -1: no name in scope is spelled so
};

struct BLOCK {
  int decl = -1;  // the procedure, -1 for the main program
  int parent = -1;
  int level = 0;
  SOURCEPOS begin;  // its first symbol
  SOURCEPOS end;    // its last symbol; line 0 when the compilation stopped inside it
};

struct STATEMENT {
  SOURCEPOS from, to;       // its first and last symbol
  int first = 0, last = 0;  // code[first] up to code[last - 1]
};

struct ANALYSIS {
  std::vector<REPORT> reports;  // errors and warnings, in the order told
  // A stop that ended the compilation, with its message; none when it ran
  // to its end (the source's early end is among the reports).
  std::optional<REPORT> stop;
  bool complete = false;  // the compilation reached its end
  int errors = 0;
  std::vector<DECL> decls;
  std::vector<USE> uses;
  std::vector<BLOCK> blocks;  // 0 is the main program's
  std::vector<STATEMENT> statements;
  std::vector<INSTRUCTION> code;
  std::vector<SOURCEPOS> where;  // where[k]: the place code[k] comes from
};

// Compiles text as pl0 would, without running it, and keeps what it told.
ANALYSIS analyse(std::string_view text);

// Whether p lies in the place at (on its line, from its column over its
// span, or one column when it has none; the end counts too).
bool contains(const SOURCEPOS& at, const SOURCEPOS& p);
// Whether a stands before b in the source.
bool before(const SOURCEPOS& a, const SOURCEPOS& b);

// The declaration named at p, by a use or by the declaration itself; -1
// for none.
int decl_at(const ANALYSIS& a, const SOURCEPOS& p);
// Every place that names declaration d: the declaration first, then its
// uses in the order of the source.
std::vector<SOURCEPOS> occurrences(const ANALYSIS& a, int d);
// The declarations visible at p, innermost first: those made before p in
// the block at p and in each block around it.
std::vector<int> visible(const ANALYSIS& a, const SOURCEPOS& p);
// The innermost statement that begins at the symbol at p and compiled to
// some code; -1 for none.
int statement_at(const ANALYSIS& a, const SOURCEPOS& p);
// Why declaration d cannot be renamed to name, in a sentence; empty when
// it can.
std::string rename_refusal(const ANALYSIS& a, int d, std::string_view name);

// One instruction as the listings print it: "  12  LOD   1    3".
std::string instruction_line(const ANALYSIS& a, int cx);

}  // namespace pl0::lsp

// compiler/code.h: owns the code store. gen appends one instruction, the
// parser fixes forward jumps in place, listcode prints a finished block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/console.h"
#include "base/limits.h"
#include "base/place.h"

namespace pl0 {

// ORDER OPCODES: every face of the system takes the operations' names,
// mnemonics, stack effects and meanings from these two lists: the listings,
// the trace, both loops of the machine and the playground (a JavaScript
// module generated from them at build time). Nothing restates them.
//
// X(enumerator, code, name, mnemonic, pops, pushes, effect). The code is
// part of the code format; the mnemonic, five characters wide, is what the
// listings print. ing moves t by a, so its pops and pushes are 0.
#define PL0_FCT_LIST(X)                                                                 \
  X(lit, 0, "lit", "LIT  ", 0, 1, "push a")                                             \
  X(opr, 1, "opr", "OPR  ", 0, 0, "the operation a (below)")                            \
  X(lod, 2, "lod", "LOD  ", 0, 1, "push the variable at a, l static levels out")        \
  X(sto, 3, "sto", "STO  ", 1, 0, "pop into the variable at a, l levels out; print it") \
  X(cal, 4, "cal", "CAL  ", 0, 0, "call the procedure at a, declared l levels out")     \
  X(ret, 5, "ret", "RET  ", 0, 0, "return from the procedure")                          \
  X(ing, 6, "int", "INT  ", 0, 0, "t := t + a: room for the frame")                     \
  X(jmp, 7, "jmp", "JMP  ", 0, 0, "jump to a")                                          \
  X(jpc, 8, "jpc", "JMC  ", 1, 0, "pop; jump to a when it was 0")

// The sub-operations of opr, in its a field: X(enumerator, number, name,
// symbol, pops, pushes, effect). The numbers are part of the code format
// (every listing shows them); the parser emits them and both loops of the
// machine decode them by these names only.
#define PL0_OPR_LIST(X)                                                            \
  X(opr_none, 0, "none", "", 0, 0, "nothing (nor does any number above 13)")       \
  X(opr_neg, 1, "neg", "-", 1, 1, "s[t] := -s[t]")                                 \
  X(opr_add, 2, "add", "+", 2, 1, "s[t-1] := s[t-1] + s[t]; pop")                  \
  X(opr_sub, 3, "sub", "-", 2, 1, "s[t-1] := s[t-1] - s[t]; pop")                  \
  X(opr_mul, 4, "mul", "*", 2, 1, "s[t-1] := s[t-1] * s[t]; pop")                  \
  X(opr_div, 5, "div", "/", 2, 1, "s[t-1] := s[t-1] / s[t]; pop (by 0: error 31)") \
  X(opr_mod, 6, "mod", "%", 2, 1, "s[t-1] := s[t-1] % s[t]; pop (by 0: error 31)") \
  X(opr_odd, 7, "odd", "odd", 1, 1, "s[t] := s[t] % 2")                            \
  X(opr_eql, 8, "eql", "=", 2, 1, "s[t-1] := s[t-1] = s[t]; pop")                  \
  X(opr_neq, 9, "neq", "#", 2, 1, "s[t-1] := s[t-1] # s[t]; pop")                  \
  X(opr_lss, 10, "lss", "<", 2, 1, "s[t-1] := s[t-1] < s[t]; pop")                 \
  X(opr_geq, 11, "geq", ">=", 2, 1, "s[t-1] := s[t-1] >= s[t]; pop")               \
  X(opr_gtr, 12, "gtr", ">", 2, 1, "s[t-1] := s[t-1] > s[t]; pop")                 \
  X(opr_leq, 13, "leq", "<=", 2, 1, "s[t-1] := s[t-1] <= s[t]; pop")

#define PL0_ENUMERATOR(e, n, ...) e = n,
enum FCT : std::int16_t { PL0_FCT_LIST(PL0_ENUMERATOR) };
enum OPR : std::int16_t { PL0_OPR_LIST(PL0_ENUMERATOR) };
#undef PL0_ENUMERATOR

// One operation as every face describes it.
struct OPINFO {
  int code;
  const char* name;      // lower case, as docs/machine.md names it
  const char* mnemonic;  // FCT: the listings' five characters; OPR: the source's symbol
  int pops, pushes;
  const char* effect;  // one line
};

#define PL0_OPINFO(e, n, name, mn, pops, pushes, effect) OPINFO{n, name, mn, pops, pushes, effect},
inline constexpr OPINFO fct_info[] = {PL0_FCT_LIST(PL0_OPINFO)};
inline constexpr OPINFO opr_info[] = {PL0_OPR_LIST(PL0_OPINFO)};
#undef PL0_OPINFO

inline constexpr int FCT_COUNT = sizeof fct_info / sizeof fct_info[0];
inline constexpr int OPR_COUNT = sizeof opr_info / sizeof opr_info[0];

// The lists are indexed by their codes.
constexpr bool codes_are_indices(const OPINFO* info, int n) {
  for (int k = 0; k < n; ++k) {
    if (info[k].code != k) return false;
  }
  return true;
}
static_assert(codes_are_indices(fct_info, FCT_COUNT) && codes_are_indices(opr_info, OPR_COUNT));

// The listings' mnemonic of f; "?????" for a code outside the list.
constexpr const char* mnemonic(int f) {
  return f >= 0 && f < FCT_COUNT ? fct_info[f].mnemonic : "?????";
}
// The operation that a number in opr's a field means: none above 13.
constexpr const OPINFO& opr_of(int a) {
  return a >= 0 && a < OPR_COUNT ? opr_info[a] : opr_info[opr_none];
}
// An operation on the two top cells: it lowers t by one.
constexpr bool is_binary(int a) { return opr_of(a).pops == 2; }
// A comparison, leaving 1 or 0.
constexpr bool is_relation(int a) { return a >= opr_eql && a < OPR_COUNT; }
// One of + - * / %.
constexpr bool is_arithmetic(int a) { return is_binary(a) && !is_relation(a); }

// The frame that every block's code and the machine agree on: from the
// frame's base b, the static link, the dynamic link and the return address,
// then the block's variables from address FRAME_LINKS on.
inline constexpr int FRAME_STATIC_LINK = 0;
inline constexpr int FRAME_DYNAMIC_LINK = 1;
inline constexpr int FRAME_RETURN_ADDRESS = 2;
inline constexpr int FRAME_LINKS = 3;
// The main program's frame begins at cell 1 (cell 0 is never used), and
// its links are 0: a variable of its with address a lives in cell
// MAIN_BASE + a, whatever the frame that reaches it.
inline constexpr int MAIN_BASE = 1;

struct INSTRUCTION {
  FCT f;
  std::int16_t l;  // level difference of lod, sto and cal
  std::int16_t a;
};
// The playground reads instructions straight from the module's memory as
// three 16-bit words: f, l, a.
static_assert(sizeof(INSTRUCTION) == 6 && offsetof(INSTRUCTION, f) == 0 &&
              offsetof(INSTRUCTION, l) == 2 && offsetof(INSTRUCTION, a) == 4);

struct CODESTORE {
  explicit CODESTORE(Console& con) : con(con) {}
  Console& con;
  INSTRUCTION code[CODE_SIZE] = {};  // indices 0..200
  std::int16_t cx = 0;               // next free index
  std::int16_t cx0 = 0;              // the ing of the block compiled last
  // ORDER: where[k] is the place in the source that code[k] comes from,
  // for messages about the run.
  SOURCEPOS where[CODE_SIZE] = {};

  void gen(FCT x, std::int16_t y, std::int16_t z);
  void listcode();
};

}  // namespace pl0

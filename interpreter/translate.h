// interpreter/translate.h: the engine's form of the code. translate turns
// the instruction at one code index into an OP: the instruction alone, or
// the fused sequence that starts there, as an op of its own (the
// instructions inside a sequence keep their own OPs, so a jump into one
// still works). What it knows of the code around the index (the level of
// its block, the deepest expression) comes from the code's shape
// (compiler/shape.h). Internal to interpreter/.
#pragma once
#include <cstdint>
#include <span>

#include "compiler/code.h"

namespace pl0 {

// ORDER OPR: one row for each operation of PL0_OPR_LIST, in its order (the
// asserts in translate.cpp hold the two lists together): the name of its
// op, and its kind. + - * / % (arithmetic) and the relations have fused
// ops named after theirs, V standing for a variable pushed by lod, C for a
// constant pushed by lit:
//   ADDC: C; opr (DIVC and MODC: not by 0)   ADDV: V; opr
//   VADDC: V; C; opr                          VADDV: V; V; opr
// and, each ending in the jump on the relation's result,
//   JEQL: opr; jpc       JEQLC: C; opr; jpc
//   JEQLV: V; opr; jpc   TEQL: V; C; opr; jpc (a variable tested)
// K(X, kind, op, opr); X passes through to K.
#define PL0_OPR_OPS(K, X)        \
  K(X, other, NOP, opr_none)     \
  K(X, other, NEG, opr_neg)      \
  K(X, arithmetic, ADD, opr_add) \
  K(X, arithmetic, SUB, opr_sub) \
  K(X, arithmetic, MUL, opr_mul) \
  K(X, arithmetic, DIV, opr_div) \
  K(X, arithmetic, MOD, opr_mod) \
  K(X, other, ODD, opr_odd)      \
  K(X, relation, EQL, opr_eql)   \
  K(X, relation, NEQ, opr_neq)   \
  K(X, relation, LSS, opr_lss)   \
  K(X, relation, GEQ, opr_geq)   \
  K(X, relation, GTR, opr_gtr)   \
  K(X, relation, LEQ, opr_leq)
#define PL0_OPR_ALONE(X, kind, op, opr) X(op)
#define PL0_OPR_FUSED(X, kind, op, opr) PL0_FUSED_##kind(X, op)
#define PL0_FUSED_other(X, op)
#define PL0_FUSED_arithmetic(X, op) X(op##C) X(op##V) X(V##op##C) X(V##op##V)
#define PL0_FUSED_relation(X, op) X(J##op) X(J##op##C) X(J##op##V) X(T##op)

// ORDER OPS: every op of the engine, X(name); the enumeration, the names
// below and the engine's dispatch table all come from it.
// clang-format off
#define PL0_OP_LIST(X)                                                       \
  /* one instruction each; lod and sto one for l = 0, one for the main */  \
  /* program's frame from a procedure (l GLOBAL) and one for the rest */    \
  X(LIT) X(LOD0) X(LODG) X(LOD) X(STO0) X(STOG) X(STO) X(CAL) X(RET)        \
  X(ING) X(JMP) X(JPC)                                                      \
  PL0_OPR_OPS(PL0_OPR_ALONE, X)                                              \
  PL0_OPR_OPS(PL0_OPR_FUSED, X)                                              \
  /* C; sto and V; sto: a constant or a variable stored */                   \
  X(SETC) X(COPY)                                                            \
  /* V; C; opr add or sub; sto: "i := i + 1" */                              \
  X(STEPADD) X(STEPSUB)                                                      \
  /* past the last instruction: p is 0, the run is over */                   \
  X(END)
// clang-format on

#define PL0_OP_ENUMERATOR(name) name,
enum CODE : std::uint8_t { PL0_OP_LIST(PL0_OP_ENUMERATOR) CODE_COUNT };
#undef PL0_OP_ENUMERATOR

#define PL0_OP_NAME(name) #name,
inline constexpr const char* op_name[CODE_COUNT] = {PL0_OP_LIST(PL0_OP_NAME)};
#undef PL0_OP_NAME

// Where a jump to index 0 goes: the run ends there.
inline constexpr int END_INDEX = CODE_SIZE;

// The OP index a jump to code index a goes to.
constexpr std::int16_t target(int a) {
  return static_cast<std::int16_t>(a > 0 && a < CODE_SIZE ? a : END_INDEX);
}

// The l of a variable in the main program's frame, whose base is always
// MAIN_BASE: its a is then the cell itself. Only translate with a known
// level writes it.
inline constexpr std::int16_t GLOBAL = -1;

// One translated instruction or fused sequence. Each field means one thing:
// l and a are always the first instruction's (but for a variable of the
// main program's frame: l GLOBAL, a its cell); an op that does not use one
// of the others leaves it 0.
struct OP {
  CODE code = NOP;
  std::int16_t l = 0, a = 0;    // the first instruction's fields
  std::int16_t l2 = 0, a2 = 0;  // a second variable: the sto's, the second lod's
  std::int16_t c = 0;           // the constant of the lit in a fused sequence
  std::int16_t to = 0;          // the jump's target, END_INDEX for index 0
  std::int16_t return_to = 0;   // cal: the index after it
  std::int16_t top_limit = 0;   // ing: the highest t its frame fits on
  // The steps of the straight run from this index (SHAPE::straight), which
  // the engine fills in: what arriving here takes off its count.
  std::int16_t straight = 0;
  std::int64_t m = 0;  // DIVC, MODC, VDIVC, VMODC: reciprocal(c)

  bool operator==(const OP&) const = default;
};
// 32 bytes: a jump scales an OP index by a shift, and the 202 OPs of a
// run stay well within the first-level cache.
static_assert(sizeof(OP) <= 32);

// The OP at code index k: the longest fused sequence that starts there,
// else the instruction alone. Only the instructions of code are looked at.
// An ing fits where its frame and depth cells above it stay within the
// stack (depth: SHAPE::depth). With the level of k's block known (level >=
// 0, SHAPE::level), a variable of the main program's frame is reached at
// its cell (GLOBAL).
OP translate(std::span<const INSTRUCTION> code, int k, int depth, int level = -1);

}  // namespace pl0

// interpreter/translate.cpp: the code store turned into the engine's OPs.
// The operations of opr are decoded by the rows of PL0_OPR_OPS only, and
// the asserts below tie those rows to the opcode table in compiler/code.h.
#include "interpreter/translate.h"

#include <algorithm>
#include <cstdint>

#include "interpreter/divide.h"
#include "interpreter/loops.h"

namespace pl0 {

namespace {

// What one operation of opr becomes: alone, and as the last opr of each
// fused sequence it can end. NOP where it ends none.
struct OPR_OPS {
  int number;  // in opr's a field
  CODE alone;
  // + - * / %: C; opr, V; opr, V; C; opr and V; V; opr
  CODE with_const = NOP, with_var = NOP, var_with_const = NOP, var_with_var = NOP;
  // a relation, then jpc: opr; jpc, C; opr; jpc, V; opr; jpc and V; C; opr; jpc
  CODE jump = NOP, jump_const = NOP, jump_var = NOP, test = NOP;
};

#define PL0_ROW(X, kind, op, e) PL0_ROW_##kind(op, e),
#define PL0_ROW_other(op, e) \
  { .number = (e), .alone = (op) }
#define PL0_ROW_arithmetic(op, e)                                         \
  {                                                                       \
    .number = (e), .alone = (op), .with_const = op##C, .with_var = op##V, \
    .var_with_const = V##op##C, .var_with_var = V##op##V                  \
  }
#define PL0_ROW_relation(op, e)                                                                \
  {                                                                                            \
    .number = (e), .alone = (op), .jump = J##op, .jump_const = J##op##C, .jump_var = J##op##V, \
    .test = T##op                                                                              \
  }
constexpr OPR_OPS opr_ops[] = {PL0_OPR_OPS(PL0_ROW, )};
#undef PL0_ROW
#undef PL0_ROW_other
#undef PL0_ROW_arithmetic
#undef PL0_ROW_relation

// The rows follow PL0_OPR_LIST one to one, and their kinds are the table's:
// the arithmetic operations and the relations are the binary ones.
constexpr bool rows_follow_the_table() {
  if (std::size(opr_ops) != static_cast<std::size_t>(OPR_COUNT)) return false;
  for (int k = 0; k < OPR_COUNT; ++k) {
    const OPR_OPS& r = opr_ops[k];
    const bool arithmetic = r.with_const != NOP, relation = r.jump != NOP;
    if (r.number != k || arithmetic != is_arithmetic(k) || relation != is_relation(k) ||
        is_binary(k) != (arithmetic || relation))
      return false;
  }
  return true;
}
static_assert(rows_follow_the_table());

// The row of the operation that a number in opr's a field means.
constexpr const OPR_OPS& ops_of(int a) { return opr_ops[opr_of(a).code]; }

// The opcode of one instruction, unfused.
CODE single(const INSTRUCTION& i) {
  switch (i.f) {
    case lit: return LIT;
    case opr: return ops_of(i.a).alone;
    case lod: return i.l == 0 ? LOD0 : LOD;
    case sto: return i.l == 0 ? STO0 : STO;
    case cal: return CAL;
    case ret: return RET;
    case ing: return ING;
    case jmp: return JMP;
    case jpc: return JPC;
    default: return NOP;  // an f outside the table does nothing
  }
}

// A fused op with a constant right operand: the engine divides by a
// positive constant by its reciprocal, with no test of the sign at run
// time; a division by 0 is left to the unfused ops, which report it, and so
// is one by a negative constant, which no compiled code holds.
void with_constant(OP& o, CODE code, const OPR_OPS& x, int c) {
  const bool divides = x.number == opr_div || x.number == opr_mod;
  if (code == NOP || (divides && c <= 0)) return;
  o.code = code;
  o.c = static_cast<std::int16_t>(c);
  if (divides) o.m = reciprocal(c);
}

}  // namespace

OP translate(std::span<const INSTRUCTION> code, int k, int depth, int level) {
  const int n = static_cast<int>(code.size());
  auto at = [&](int j, FCT f) { return k + j < n && code[k + j].f == f; };
  // The row of the opr j places on; opr_none's when there is none.
  auto opr_at = [&](int j) -> const OPR_OPS& {
    return at(j, opr) ? ops_of(code[k + j].a) : ops_of(opr_none);
  };
  // A variable (l, a) of the main program's frame becomes its cell.
  auto global = [&](std::int16_t& l, std::int16_t& a) {
    if (level > 0 && l == level) {
      l = GLOBAL;
      a = static_cast<std::int16_t>(MAIN_BASE + a);
    }
  };
  auto second_variable = [&](OP& o, int j) {
    o.l2 = code[k + j].l;
    o.a2 = code[k + j].a;
    global(o.l2, o.a2);
  };
  auto jump_at = [&](OP& o, int j) { o.to = target(code[k + j].a); };

  const INSTRUCTION& i = code[k];
  OP o;
  o.code = single(i);
  o.l = i.l;
  o.a = i.a;
  if (i.f == lod || i.f == sto) {
    global(o.l, o.a);
    if (o.l == GLOBAL) o.code = i.f == lod ? LODG : STOG;
  }
  switch (i.f) {
    case cal:
      jump_at(o, 0);
      o.return_to = static_cast<std::int16_t>(k + 1);
      break;
    case jmp:
    case jpc: jump_at(o, 0); break;
    case ing:
      o.top_limit = static_cast<std::int16_t>(std::clamp(TOP - depth - i.a, INT16_MIN, INT16_MAX));
      break;
    case lod: {
      const OPR_OPS &y = opr_at(1), &x = opr_at(2);
      if (at(1, lit)) {
        const int c = code[k + 1].a;
        if (x.test != NOP && at(3, jpc)) {
          o.code = x.test;
          o.c = static_cast<std::int16_t>(c);
          jump_at(o, 3);
        } else if ((x.number == opr_add || x.number == opr_sub) && at(3, sto)) {
          o.code = x.number == opr_add ? STEPADD : STEPSUB;
          o.c = static_cast<std::int16_t>(c);
          second_variable(o, 3);
        } else {
          with_constant(o, x.var_with_const, x, c);
        }
      } else if (at(1, lod) && x.var_with_var != NOP) {
        o.code = x.var_with_var;
        second_variable(o, 1);
      } else if (at(1, sto)) {
        o.code = COPY;
        second_variable(o, 1);
      } else if (y.with_var != NOP) {
        o.code = y.with_var;
      } else if (y.jump_var != NOP && at(2, jpc)) {
        o.code = y.jump_var;
        jump_at(o, 2);
      }
      break;
    }
    case lit: {
      const OPR_OPS& y = opr_at(1);
      if (y.jump_const != NOP && at(2, jpc)) {
        o.code = y.jump_const;
        o.c = i.a;
        jump_at(o, 2);
      } else if (at(1, sto)) {
        o.code = SETC;
        o.c = i.a;
        second_variable(o, 1);
      } else {
        with_constant(o, y.with_const, y, i.a);
      }
      break;
    }
    case opr:
      if (ops_of(i.a).jump != NOP && at(1, jpc)) {
        o.code = ops_of(i.a).jump;
        jump_at(o, 1);
      }
      break;
    default: break;
  }
  return o;
}

}  // namespace pl0

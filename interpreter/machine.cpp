#include "interpreter/machine.h"

#include <climits>

#include "driver/stop.h"
#include "interpreter/word.h"

namespace pl0 {

namespace {

constexpr int TOP = STACK_SIZE - 1;  // highest cell a run may use

[[noreturn]] void overflow(Console& con) {
  fatal(con, STATUS_FATAL, "stack overflow (more than %d cells)\n", STACK_SIZE);
}

// How the loop below ended: the main program returned, the step budget
// ran out, or the stack came near its limit and the run goes on in the
// checked loop.
enum class Exit { finished, budget, checked };

// The deepest the intermediate values of any expression reach above a
// frame's variables, found by one pass over the code: every expression's
// code is straight-line and statements leave nothing on the stack. -1 when
// the code does not have that shape.
int expression_depth(const CODESTORE& store) {
  int depth = 0, deepest = 0;
  for (int k = 0; k < store.cx; ++k) {
    const INSTRUCTION& c = store.code[k];
    switch (c.f) {
      case lit:
      case lod: ++depth; break;
      case opr: depth -= (c.a >= 2 && c.a <= 13 && c.a != 7) ? 1 : 0; break;
      case sto:
      case jpc: --depth; break;
      case cal:
      case ret:
      case ing:
      case jmp:
        if (depth != 0) return -1;
        break;
    }
    if (depth < 0) return -1;
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

// One instruction of the code store, decoded for the loop below: the label
// of its handler (an opr by its sub-operation, lod, sto and cal by their
// level difference, the first of a fused sequence by the sequence) and its
// two fields.
struct OP {
  const void* handler;
  std::int16_t l, a;
};

// The machine's loop, threaded: every handler ends by jumping straight to
// the next one. The registers live in locals, stored values are formatted
// into the console's buffer in place, and the stack limit is checked where
// a cell is pushed or a frame is made. Unchecked, the limit is tested only
// where a frame is made, with room for the deepest expression (depth) on
// top: as long as every frame passes, no push can go past the limit, and
// the first frame that does not pass hands the run to the checked loop.
// With kCounted, at most steps instructions run; jump_budget counts down
// the jumps and calls that may still be made, whatever the loop.
template <bool kChecked, bool kCounted>
Exit loop(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
          const volatile std::sig_atomic_t* interrupt, unsigned long steps,
          unsigned long& jump_budget, int depth) {
  static const void* const by_fct[9] = {nullptr,  nullptr,  nullptr,  nullptr, &&do_cal,
                                        &&do_ret, &&do_ing, &&do_jmp, &&do_jpc};
  static const void* const by_opr[14] = {&&do_nop, &&do_neg, &&do_add, &&do_sub, &&do_mul,
                                         &&do_div, &&do_mod, &&do_odd, &&do_eql, &&do_neq,
                                         &&do_lss, &&do_geq, &&do_gtr, &&do_leq};
  // lod, sto and cal a few frames out follow the static links unrolled.
  static const void* const by_lod[3] = {&&do_lod0, &&do_lod1, &&do_lod2};
  static const void* const by_sto[3] = {&&do_sto0, &&do_sto1, &&do_sto2};
  static const void* const by_cal[2] = {&&do_cal0, &&do_cal1};
  // Fused sequences, for the unchecked loop only: a variable compared with
  // a constant and the jump on the result ("while i < 100 do"), and a
  // variable plus or minus a constant stored ("i := i + 1").
  static const void* const by_test[6] = {&&do_test_eql, &&do_test_neq, &&do_test_lss,
                                         &&do_test_geq, &&do_test_gtr, &&do_test_leq};
  static const void* const by_step[2] = {&&do_step_add, &&do_step_sub};

  OP ops[CODE_SIZE];
  for (int k = 0; k < CODE_SIZE; ++k) {  // unused entries read as lit 0 0
    const INSTRUCTION& c = store.code[k];
    OP& o = ops[k];
    o.l = c.l;
    o.a = c.a;
    switch (c.f) {
      case lit: o.handler = &&do_lit; break;
      case opr: o.handler = (c.a >= 1 && c.a <= 13) ? by_opr[c.a] : &&do_nop; break;
      case lod: o.handler = c.l >= 0 && c.l <= 2 ? by_lod[c.l] : &&do_lod; break;
      case sto: o.handler = c.l >= 0 && c.l <= 2 ? by_sto[c.l] : &&do_sto; break;
      case cal: o.handler = c.l >= 0 && c.l <= 1 ? by_cal[c.l] : &&do_cal; break;
      default: o.handler = (c.f >= 0 && c.f <= jpc) ? by_fct[c.f] : &&do_nop; break;
    }
    // The instructions inside a fused sequence keep their own handlers, so
    // a jump into the middle of one still works.
    if (!kChecked && k + 3 < store.cx && c.f == lod && store.code[k + 1].f == lit &&
        store.code[k + 2].f == opr) {
      const INSTRUCTION& op = store.code[k + 2];
      const INSTRUCTION& last = store.code[k + 3];
      if (last.f == jpc && op.a >= 8 && op.a <= 13) o.handler = by_test[op.a - 8];
      if (last.f == sto && (op.a == 2 || op.a == 3)) o.handler = by_step[op.a - 2];
    }
  }

  std::int16_t* s = m.s;
  const OP* pc = ops + m.p;  // p, as a pointer into ops
  int b = m.b, t = m.t;
  const OP* i = nullptr;
  static const volatile std::sig_atomic_t never = 0;
  if (interrupt == nullptr) interrupt = &never;
  char* out = con.values_begin();
  const char* out_limit = con.values_limit();

  unsigned long jumps = jump_budget;
  auto save = [&] {
    jump_budget = jumps;
    m.p = static_cast<int>(pc - ops);
    m.b = b;
    m.t = t;
    con.values_end(out);
  };
  auto base = [&](int l) {
    int b1 = b;
    for (; l > 0; --l) b1 = s[b1];
    return b1;
  };
  // At every jump and call: stop for a signal, and say whether the jump
  // budget is used up.
  auto poll = [&] {
    if (jumps-- == 0) return true;
    if (*interrupt != 0) {
      save();
      stop(STATUS_SIGNAL_BASE + *interrupt);
    }
    return false;
  };
  auto push_check = [&](int cells) {
    if (kChecked && t + cells > TOP) {
      save();
      overflow(con);
    }
  };
  auto stored = [&](std::int16_t v) {
    out = Console::put_value(out, v);
    if (out >= out_limit) {
      con.values_end(out);
      con.flush();
      out = con.values_begin();
    }
  };
  auto divide_by_zero = [&] {
    save();
    rd.error(31);  // the left operand stays as the result
    out = con.values_begin();
  };

#define PL0_NEXT()                 \
  do {                             \
    if constexpr (kCounted) {      \
      if (steps == 0) goto budget; \
      --steps;                     \
    }                              \
    i = pc++;                      \
    goto * i->handler;             \
  } while (0)
#define PL0_BINARY(expr) \
  --t;                   \
  s[t] = (expr);         \
  PL0_NEXT()

  PL0_NEXT();

do_lit:
  push_check(1);
  s[++t] = i->a;
  PL0_NEXT();
do_nop:
  PL0_NEXT();
do_neg:
  s[t] = wrap(-s[t]);
  PL0_NEXT();
do_add:
  PL0_BINARY(wrap(s[t] + s[t + 1]));
do_sub:
  PL0_BINARY(wrap(s[t] - s[t + 1]));
do_mul:
  PL0_BINARY(wrap(s[t] * s[t + 1]));
#define PL0_DIVIDE(op)             \
  --t;                             \
  if (s[t + 1] == 0) {             \
    divide_by_zero();              \
  } else {                         \
    s[t] = wrap(s[t] op s[t + 1]); \
  }                                \
  PL0_NEXT()
do_div:
  PL0_DIVIDE(/);
do_mod:
  PL0_DIVIDE(%);
#undef PL0_DIVIDE
do_odd:
  s[t] = wrap(s[t] % 2);
  PL0_NEXT();
do_eql:
  PL0_BINARY(s[t] == s[t + 1]);
do_neq:
  PL0_BINARY(s[t] != s[t + 1]);
do_lss:
  PL0_BINARY(s[t] < s[t + 1]);
do_geq:
  PL0_BINARY(s[t] >= s[t + 1]);
do_gtr:
  PL0_BINARY(s[t] > s[t + 1]);
do_leq:
  PL0_BINARY(s[t] <= s[t + 1]);
// The frame a level difference away: its base, then the cell a from it.
#define PL0_LOD(frame)      \
  push_check(1);            \
  ++t;                      \
  s[t] = s[(frame) + i->a]; \
  PL0_NEXT()
#define PL0_STO(frame)      \
  s[(frame) + i->a] = s[t]; \
  stored(s[t]);             \
  --t;                      \
  PL0_NEXT()
do_lod0:
  PL0_LOD(b);
do_lod1:
  PL0_LOD(s[b]);
do_lod2:
  PL0_LOD(s[s[b]]);
do_lod:
  PL0_LOD(base(i->l));
do_sto0:
  PL0_STO(b);
do_sto1:
  PL0_STO(s[b]);
do_sto2:
  PL0_STO(s[s[b]]);
do_sto:
  PL0_STO(base(i->l));
#undef PL0_LOD
#undef PL0_STO
#define PL0_CALL(link)                         \
  if constexpr (kChecked) {                    \
    push_check(3);                             \
  } else if (t + 3 > TOP) {                    \
    pc = i;                                    \
    goto checked;                              \
  }                                            \
  if (poll()) {                                \
    pc = i;                                    \
    goto budget;                               \
  }                                            \
  s[t + 1] = wrap(link);                       \
  s[t + 2] = wrap(b);                          \
  s[t + 3] = wrap(static_cast<int>(pc - ops)); \
  b = t + 1;                                   \
  pc = ops + i->a;                             \
  if (pc == ops) goto finished;                \
  PL0_NEXT()
do_cal0:
  PL0_CALL(b);
do_cal1:
  PL0_CALL(s[b]);
do_cal:
  PL0_CALL(base(i->l));
#undef PL0_CALL
do_ret:
  t = b - 1;
  pc = ops + s[t + 3];
  b = s[t + 2];
  if (pc == ops) goto finished;
  PL0_NEXT();
do_ing:
  if constexpr (kChecked) {
    push_check(i->a);
  } else if (t + i->a + depth > TOP) {
    pc = i;
    goto checked;
  }
  t += i->a;
  PL0_NEXT();
do_jmp:
  if (poll()) {
    pc = i;
    goto budget;
  }
  pc = ops + i->a;
  if (pc == ops) goto finished;
  PL0_NEXT();
do_jpc:
  if (s[t] == 0) pc = ops + i->a;
  --t;
  if (pc == ops) goto finished;
  PL0_NEXT();

// lod l a; lit c; opr rel; jpc L. The two cells above the top end as the
// four instructions leave them: the result, and the constant.
#define PL0_TEST(rel)                        \
  {                                          \
    int v = s[base(i->l) + i->a];            \
    int c = i[1].a;                          \
    int r = v rel c;                         \
    s[t + 1] = static_cast<std::int16_t>(r); \
    s[t + 2] = static_cast<std::int16_t>(c); \
    pc = r == 0 ? ops + i[3].a : i + 4;      \
    if (pc == ops) goto finished;            \
  }                                          \
  PL0_NEXT()
do_test_eql:
  PL0_TEST(==);
do_test_neq:
  PL0_TEST(!=);
do_test_lss:
  PL0_TEST(<);
do_test_geq:
  PL0_TEST(>=);
do_test_gtr:
  PL0_TEST(>);
do_test_leq:
  PL0_TEST(<=);
#undef PL0_TEST
// lod l a; lit c; opr add or sub; sto l' a'.
#define PL0_STEP(op)                                       \
  {                                                        \
    std::int16_t r = wrap(s[base(i->l) + i->a] op i[1].a); \
    s[t + 1] = r;                                          \
    s[t + 2] = i[1].a;                                     \
    s[base(i[3].l) + i[3].a] = r;                          \
    stored(r);                                             \
    pc = i + 4;                                            \
  }                                                        \
  PL0_NEXT()
do_step_add:
  PL0_STEP(+);
do_step_sub:
  PL0_STEP(-);
#undef PL0_STEP

#undef PL0_BINARY
#undef PL0_NEXT

budget:
  save();
  return Exit::budget;
checked:  // reached only unchecked
  __attribute__((unused));
  save();
  return Exit::checked;
finished:
  save();
  return Exit::finished;
}

}  // namespace

void MACHINE::start() {
  p = 0;
  s[1] = s[2] = s[3] = 0;
  t = 0;
  b = 1;
}

Halt execute(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
             const RunOptions& opt, unsigned long steps) {
  const volatile std::sig_atomic_t* interrupt = opt.interrupt;
  unsigned long jumps = opt.jump_budget != 0 ? opt.jump_budget : ULONG_MAX;
  Exit e;
  if (steps != 0) {
    e = loop<true, true>(m, store, con, rd, interrupt, steps, jumps, 0);
  } else {
    int depth = expression_depth(store);
    e = depth < 0 ? Exit::checked
                  : loop<false, false>(m, store, con, rd, interrupt, 0, jumps, depth);
    if (e == Exit::checked) e = loop<true, false>(m, store, con, rd, interrupt, 0, jumps, 0);
  }
  return e == Exit::budget ? Halt::budget : Halt::finished;
}

void interpret(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
               const RunOptions& opt) {
  con.put("START PL/0\n");
  m.start();
  if (execute(m, store, con, rd, opt, opt.step_budget) == Halt::budget) {  // either budget
    con.begin_line();
    con.put("step budget used up\n");
    stop(STATUS_BUDGET);
  }
  con.put(" END PL/0\n");
}

}  // namespace pl0

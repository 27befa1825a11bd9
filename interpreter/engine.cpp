// interpreter/engine.cpp: the machine, fast. It runs the OPs that
// translate (interpreter/translate.cpp) makes of the code store, one per
// code index, in one loop body dispatched through three macros (vmdispatch,
// vmcase, vmbreak: computed goto where the compiler has it, a switch
// otherwise).
//
// The engine leaves every cell and register as the reference loop does: a
// fused sequence writes every cell its instructions write, in the same
// order, and the value on top of the stack is also kept in acc, a register
// copy of *t. The stack limit is tested only where a frame is made: at a
// cal for its three links, and at an ing for the frame's cells plus the
// deepest expression any code can push on top. A frame that does not fit
// hands the run to the reference loop at that instruction, which tests every
// push and finds an overflow at its exact cell; it hands the run back after
// a ret that leaves room again.
//
// The rare ways out of a handler (a full output buffer, a division by 0, a
// frame that does not fit) each jump to one shared block after the loop
// body. A call written into many handlers makes GCC keep pc, t, b and acc
// in stack slots across the whole loop, which cost the call-bound benchmark
// a fifth of its instructions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "interpreter/divide.h"
#include "interpreter/loops.h"
#include "interpreter/translate.h"
#include "interpreter/word.h"

namespace pl0 {

#if defined(__GNUC__)
#define vmdispatch(o) goto* dispatch[o];
#define vmcase(name) L_##name:
#define vmbreak vmdispatch(pc->code)
#else
#define vmdispatch(o) switch (o)
#define vmcase(name) case name:
#define vmbreak break
#endif

Exit RUN::engine() {
  const int depth = expression_depth({store.code, static_cast<std::size_t>(store.cx)});
  if (depth < 0) return reference(0, -1);
  OP ops[CODE_SIZE + 1];
  const std::vector<int> levels = block_levels({store.code, static_cast<std::size_t>(store.cx)});
  for (int k = 0; k < CODE_SIZE; ++k)
    ops[k] = translate(store.code, k, depth, k < store.cx ? levels[k] : -1);
  ops[END_INDEX].code = END;

#if defined(__GNUC__)
#define ENGINE_LABEL(name) &&L_##name,
  static const void* const dispatch[CODE_COUNT] = {PL0_OP_LIST(ENGINE_LABEL)};
#undef ENGINE_LABEL
#endif

  std::int16_t* const s = m.s;
  const OP* pc;
  std::int16_t *b, *t;  // the frame's first cell and the top cell
  int acc;
  char* out;
  const char* out_limit = con.values_limit();
  const volatile std::sig_atomic_t* const interrupt = jumps.interrupt;
  unsigned long countdown;

  // The registers out to the machine (p at the OP given) and back.
  auto save = [&](const OP* at) {
    m.p = at == ops + END_INDEX ? 0 : static_cast<int>(at - ops);
    m.b = static_cast<int>(b - s);
    m.t = static_cast<int>(t - s);
    jumps.countdown = countdown;
    con.values_end(out);
  };
  auto load = [&] {
    pc = ops + m.p;
    b = s + m.b;
    t = s + m.t;
    acc = *t;
    countdown = jumps.countdown;
    out = con.values_begin();
  };
  // The static links followed l times; one and two frames out, the
  // commonest, without a loop.
  auto base = [&](int l) {
    if (l == 1) return s + *b;
    if (l == 2) return s + s[*b];
    std::int16_t* b1 = b;
    for (; l > 0; --l) b1 = s + *b1;
    return b1;
  };
  // A stored value into the output buffer; the handler ends with
  // NEXT_STORED, which writes the buffer out when it is full.
  auto stored = [&](int v) { out = Console::put_value(out, static_cast<std::int16_t>(v)); };

  load();
  if (t - s + depth > TOP) goto hand_over;  // a frame the engine did not reserve

// The variable cell of the OP's first or second variable: in this frame,
// at a cell of the main program's frame (l is GLOBAL, a the cell), or l
// static links out.
#define VAR(l, a) ((l) == 0 ? b : (l) == GLOBAL ? s : base(l))[a]
#define NEXT(n) \
  pc += (n);    \
  vmbreak
#define NEXT_STORED(n)                     \
  pc += (n);                               \
  if (out >= out_limit) goto write_values; \
  vmbreak
// Division by 0: error 31 from the opr before the OP n on, the left operand
// staying as the result.
#define BY_ZERO(n) \
  pc += (n);       \
  goto by_zero
// Before a jmp or cal: a signal, the jump budget, the clock, as
// JUMPCHECK::jumped does, with the countdown in a register.
#define BEFORE_JUMP()                        \
  if (--countdown == 0 || *interrupt != 0) { \
    save(pc + 1);                            \
    if (jumps.poll()) {                      \
      m.p = static_cast<int>(pc - ops);      \
      return Exit::budget;                   \
    }                                        \
    countdown = jumps.countdown;             \
    out = con.values_begin();                \
  }
// The top two: --t, left operand *t, right operand acc.
#define BINARY(expr) \
  {                  \
    int y = acc;     \
    --t;             \
    int x = *t;      \
    acc = (expr);    \
    *t = wrap(acc);  \
  }                  \
  NEXT(1)
#define DIVIDE(op)                       \
  {                                      \
    int y = acc;                         \
    --t;                                 \
    acc = *t;                            \
    if (y == 0) {                        \
      BY_ZERO(1);                        \
    }                                    \
    acc = wrap(acc op y);                \
    *t = static_cast<std::int16_t>(acc); \
  }                                      \
  NEXT(1)
// ... with a right operand y already written to t[1].
#define WITH(expr, n)                  \
  acc = wrap(expr);                    \
  *t = static_cast<std::int16_t>(acc); \
  NEXT(n)
#define WITH_DIVISOR(op, n)            \
  if (y == 0) {                        \
    BY_ZERO(n);                        \
  }                                    \
  acc = wrap(acc op y);                \
  *t = static_cast<std::int16_t>(acc); \
  NEXT(n)
// The jump of a fused jpc: the result r is in the cell above the top.
#define BRANCH(r, n)                       \
  pc = (r) != 0 ? pc + (n) : ops + pc->to; \
  vmbreak

  for (;;) {
    vmdispatch(pc->code) {
      vmcase(NOP) { NEXT(1); }
      vmcase(LIT) {
        acc = pc->a;
        *++t = pc->a;
        NEXT(1);
      }
      vmcase(LOD0) {
        acc = b[pc->a];
        *++t = static_cast<std::int16_t>(acc);
        NEXT(1);
      }
      vmcase(LOD) {
        acc = VAR(pc->l, pc->a);
        *++t = static_cast<std::int16_t>(acc);
        NEXT(1);
      }
      vmcase(LODG) {
        acc = s[pc->a];
        *++t = static_cast<std::int16_t>(acc);
        NEXT(1);
      }
      vmcase(STOG) {
        s[pc->a] = static_cast<std::int16_t>(acc);
        stored(acc);
        acc = *--t;
        NEXT_STORED(1);
      }
      vmcase(STO0) {
        b[pc->a] = static_cast<std::int16_t>(acc);
        stored(acc);
        acc = *--t;
        NEXT_STORED(1);
      }
      vmcase(STO) {
        VAR(pc->l, pc->a) = static_cast<std::int16_t>(acc);
        stored(acc);
        acc = *--t;
        NEXT_STORED(1);
      }
      vmcase(CAL) {
        if (t > s + (TOP - 3)) goto hand_over;
        BEFORE_JUMP();
        std::int16_t* link = base(pc->l);
        t[1] = static_cast<std::int16_t>(link - s);
        t[2] = static_cast<std::int16_t>(b - s);
        t[3] = pc->return_to;
        b = t + 1;
        pc = ops + pc->to;
        vmbreak;
      }
      vmcase(RET) {
        t = b - 1;
        int p = t[3];
        b = s + t[2];
        acc = *t;
        pc = ops + target(p);
        vmbreak;
      }
      vmcase(ING) {
        if (t - s > pc->top_limit) goto hand_over;
        t += pc->a;
        acc = *t;
        NEXT(1);
      }
      vmcase(JMP) {
        BEFORE_JUMP();
        pc = ops + pc->to;
        vmbreak;
      }
      vmcase(JPC) {
        int r = acc;
        acc = *--t;
        pc = r == 0 ? ops + pc->to : pc + 1;
        vmbreak;
      }
      vmcase(NEG) {
        acc = wrap(-acc);
        *t = static_cast<std::int16_t>(acc);
        NEXT(1);
      }
      vmcase(ADD) BINARY(wrap(x + y));
      vmcase(SUB) BINARY(wrap(x - y));
      vmcase(MUL) BINARY(wrap(x * y));
      vmcase(DIV) DIVIDE(/);
      vmcase(MOD) DIVIDE(%);
      vmcase(ODD) {
        acc = wrap(acc % 2);
        *t = static_cast<std::int16_t>(acc);
        NEXT(1);
      }
      vmcase(EQL) BINARY(x == y);
      vmcase(NEQ) BINARY(x != y);
      vmcase(LSS) BINARY(x < y);
      vmcase(GEQ) BINARY(x >= y);
      vmcase(GTR) BINARY(x > y);
      vmcase(LEQ) BINARY(x <= y);

      // lit c; opr: the constant goes to the cell above the top.
#define CONST_RIGHT()  \
  const int y = pc->c; \
  t[1] = pc->c
      vmcase(ADDC) {
        CONST_RIGHT();
        WITH(acc + y, 2);
      }
      vmcase(SUBC) {
        CONST_RIGHT();
        WITH(acc - y, 2);
      }
      vmcase(MULC) {
        CONST_RIGHT();
        WITH(acc * y, 2);
      }
      vmcase(DIVC) {
        t[1] = pc->c;
        WITH(divide_positive(acc, pc->m), 2);
      }
      vmcase(MODC) {
        CONST_RIGHT();
        WITH(acc - divide_positive(acc, pc->m) * y, 2);
      }

      // lod; opr: the variable goes to the cell above the top.
#define VAR_RIGHT()                \
  const int y = VAR(pc->l, pc->a); \
  t[1] = static_cast<std::int16_t>(y)
      vmcase(ADDV) {
        VAR_RIGHT();
        WITH(acc + y, 2);
      }
      vmcase(SUBV) {
        VAR_RIGHT();
        WITH(acc - y, 2);
      }
      vmcase(MULV) {
        VAR_RIGHT();
        WITH(acc * y, 2);
      }
      vmcase(DIVV) {
        VAR_RIGHT();
        WITH_DIVISOR(/, 2);
      }
      vmcase(MODV) {
        VAR_RIGHT();
        WITH_DIVISOR(%, 2);
      }

      // lod; lit or lod; opr: a new value on top, its right operand above.
#define NEW_LEFT()         \
  acc = VAR(pc->l, pc->a); \
  *++t = static_cast<std::int16_t>(acc)
#define NEW_CONST_RIGHT() \
  NEW_LEFT();             \
  CONST_RIGHT()
#define NEW_VAR_RIGHT()              \
  NEW_LEFT();                        \
  const int y = VAR(pc->l2, pc->a2); \
  t[1] = static_cast<std::int16_t>(y)
      vmcase(VADDC) {
        NEW_CONST_RIGHT();
        WITH(acc + y, 3);
      }
      vmcase(VSUBC) {
        NEW_CONST_RIGHT();
        WITH(acc - y, 3);
      }
      vmcase(VMULC) {
        NEW_CONST_RIGHT();
        WITH(acc * y, 3);
      }
      vmcase(VDIVC) {
        NEW_LEFT();
        t[1] = pc->c;
        WITH(divide_positive(acc, pc->m), 3);
      }
      vmcase(VMODC) {
        NEW_CONST_RIGHT();
        WITH(acc - divide_positive(acc, pc->m) * y, 3);
      }
      vmcase(VADDV) {
        NEW_VAR_RIGHT();
        WITH(acc + y, 3);
      }
      vmcase(VSUBV) {
        NEW_VAR_RIGHT();
        WITH(acc - y, 3);
      }
      vmcase(VMULV) {
        NEW_VAR_RIGHT();
        WITH(acc * y, 3);
      }
      vmcase(VDIVV) {
        NEW_VAR_RIGHT();
        WITH_DIVISOR(/, 3);
      }
      vmcase(VMODV) {
        NEW_VAR_RIGHT();
        WITH_DIVISOR(%, 3);
      }

      // relation; jpc: the result in the cell the two operands left, then
      // popped by the jump.
#define JUMP_IF(rel)                      \
  {                                       \
    int y = acc;                          \
    int r = t[-1] rel y;                  \
    t[-1] = static_cast<std::int16_t>(r); \
    t -= 2;                               \
    acc = *t;                             \
    BRANCH(r, 2);                         \
  }
      vmcase(JEQL) JUMP_IF(==);
      vmcase(JNEQ) JUMP_IF(!=);
      vmcase(JLSS) JUMP_IF(<);
      vmcase(JGEQ) JUMP_IF(>=);
      vmcase(JGTR) JUMP_IF(>);
      vmcase(JLEQ) JUMP_IF(<=);

      // lit c or lod; relation; jpc: the right operand above the top, the
      // result on top, then popped by the jump.
#define JUMP_IF_WITH(RIGHT, rel)       \
  {                                    \
    RIGHT();                           \
    int r = acc rel y;                 \
    *t = static_cast<std::int16_t>(r); \
    acc = *--t;                        \
    BRANCH(r, 3);                      \
  }
      vmcase(JEQLC) JUMP_IF_WITH(CONST_RIGHT, ==);
      vmcase(JNEQC) JUMP_IF_WITH(CONST_RIGHT, !=);
      vmcase(JLSSC) JUMP_IF_WITH(CONST_RIGHT, <);
      vmcase(JGEQC) JUMP_IF_WITH(CONST_RIGHT, >=);
      vmcase(JGTRC) JUMP_IF_WITH(CONST_RIGHT, >);
      vmcase(JLEQC) JUMP_IF_WITH(CONST_RIGHT, <=);
      vmcase(JEQLV) JUMP_IF_WITH(VAR_RIGHT, ==);
      vmcase(JNEQV) JUMP_IF_WITH(VAR_RIGHT, !=);
      vmcase(JLSSV) JUMP_IF_WITH(VAR_RIGHT, <);
      vmcase(JGEQV) JUMP_IF_WITH(VAR_RIGHT, >=);
      vmcase(JGTRV) JUMP_IF_WITH(VAR_RIGHT, >);
      vmcase(JLEQV) JUMP_IF_WITH(VAR_RIGHT, <=);

      // lod; lit c; relation; jpc: the result and the constant end in the
      // two cells above the top; the top itself does not change.
#define TEST(rel)                        \
  {                                      \
    int r = VAR(pc->l, pc->a) rel pc->c; \
    t[1] = static_cast<std::int16_t>(r); \
    t[2] = pc->c;                        \
    BRANCH(r, 4);                        \
  }
      vmcase(TEQL) TEST(==);
      vmcase(TNEQ) TEST(!=);
      vmcase(TLSS) TEST(<);
      vmcase(TGEQ) TEST(>=);
      vmcase(TGTR) TEST(>);
      vmcase(TLEQ) TEST(<=);

      // lit c or lod; sto: the value passes through the cell above the top.
      // The stored-to cell may be the top itself: acc is read back.
      vmcase(SETC) {
        t[1] = pc->c;
        VAR(pc->l2, pc->a2) = pc->c;
        stored(pc->c);
        acc = *t;
        NEXT_STORED(2);
      }
      vmcase(COPY) {
        std::int16_t v = VAR(pc->l, pc->a);
        t[1] = v;
        VAR(pc->l2, pc->a2) = v;
        stored(v);
        acc = *t;
        NEXT_STORED(2);
      }
#define STEP(op)                                       \
  {                                                    \
    std::int16_t r = wrap(VAR(pc->l, pc->a) op pc->c); \
    t[1] = r;                                          \
    t[2] = pc->c;                                      \
    VAR(pc->l2, pc->a2) = r;                           \
    stored(r);                                         \
    acc = *t;                                          \
    NEXT_STORED(4);                                    \
  }
      vmcase(STEPADD) STEP(+);
      vmcase(STEPSUB) STEP(-);

      vmcase(END) {
        save(pc);
        return Exit::finished;
      }
    }
    continue;
  write_values:  // the output buffer is full
    con.values_end(out);
    con.flush();
    out = con.values_begin();
    continue;
  by_zero:
    save(pc);
    errors.error(31);
    out = con.values_begin();
    continue;
  hand_over:  // at an instruction boundary, pc not yet executed
    save(pc);
    {
      Exit e = reference(0, depth);
      if (e != Exit::room) return e;
    }
    load();
  }

#undef VAR
#undef NEXT
#undef NEXT_STORED
#undef BY_ZERO
#undef BEFORE_JUMP
#undef BINARY
#undef DIVIDE
#undef WITH
#undef WITH_DIVISOR
#undef BRANCH
#undef CONST_RIGHT
#undef VAR_RIGHT
#undef NEW_LEFT
#undef NEW_CONST_RIGHT
#undef NEW_VAR_RIGHT
#undef JUMP_IF
#undef JUMP_IF_WITH
#undef TEST
#undef STEP
}

}  // namespace pl0

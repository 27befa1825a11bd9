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
// Steps are counted a straight run at a time (interpreter/loops.h): each
// OP holds the straight run from its index, which a jmp, a cal and a ret
// take off the count where they arrive, and a jpc that jumps gives back
// what it skips. A count below 0 stops the loop at an instruction
// boundary, to look at the clock or to leave the last steps of the budget
// to the reference loop.
//
// The rare ways out of a handler (a full output buffer, a division by 0, a
// frame that does not fit) each jump to one shared block after the loop
// body. A call written into many handlers makes GCC keep pc, t, b and acc
// in stack slots across the whole loop, which cost the call-bound benchmark
// a fifth of its instructions.
#include <cstddef>
#include <cstdint>

#include "compiler/shape.h"
#include "interpreter/divide.h"
#include "interpreter/loops.h"
#include "interpreter/translate.h"
#include "interpreter/word.h"

namespace pl0 {

#if defined(__GNUC__)
#define PL0_INLINE __attribute__((always_inline))
#define vmdispatch(o) goto* dispatch[o];
#define vmcase(name) L_##name:
#define vmbreak vmdispatch(pc->code)
#else
#define PL0_INLINE
#define vmdispatch(o) switch (o)
#define vmcase(name) case name:
#define vmbreak break
#endif

Exit RUN::engine() {
  const SHAPE shape = shape_of({store.code, static_cast<std::size_t>(store.cx)});
  if (!shape.known) return reference(-1);
  const int depth = shape.depth;
  OP ops[CODE_SIZE + 1];
  for (int k = 0; k < CODE_SIZE; ++k) {
    const auto at = static_cast<std::size_t>(k);
    ops[k] = translate(store.code, k, depth, k < store.cx ? shape.level[at] : -1);
    if (k < store.cx) ops[k].straight = static_cast<std::int16_t>(shape.straight[at]);
  }
  ops[END_INDEX].code = END;  // its straight run is 0 steps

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
  const volatile std::sig_atomic_t* const interrupt = this->interrupt;
  std::int64_t left;  // the count of steps (interpreter/loops.h)

  // The registers out to the machine (p at the OP given) and back; inline
  // everywhere, since a call of either would keep every register of the
  // loop that it captures in memory.
  auto save = [&](const OP* at) PL0_INLINE {
    m.p = at == ops + END_INDEX ? 0 : static_cast<int>(at - ops);
    m.b = static_cast<int>(b - s);
    m.t = static_cast<int>(t - s);
    m.steps = steps_at(left, at->straight);
    con.values_end(out);
  };
  auto load = [&]() PL0_INLINE {
    pc = ops + m.p;
    b = s + m.b;
    t = s + m.t;
    acc = *t;
    left = open_window(pc->straight);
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
  if (left < 0) goto refill;                // not even the first straight run fits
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
// Before a jmp or cal: a signal stops the run there.
#define BEFORE_JUMP() \
  if (*interrupt != 0) goto signalled
// Arriving at pc from elsewhere: its straight run off the count.
#define ARRIVE()             \
  left -= pc->straight;      \
  if (left < 0) goto refill; \
  vmbreak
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
// The jump of the jpc that ends an op of n instructions, taken when r is
// 0: the straight run after the jpc given back, the target's taken.
#define BRANCH(r, n)          \
  if ((r) != 0) {             \
    pc += (n);                \
    vmbreak;                  \
  }                           \
  left += pc->straight - (n); \
  pc = ops + pc->to;          \
  ARRIVE()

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
        ARRIVE();
      }
      vmcase(RET) {
        t = b - 1;
        int p = t[3];
        b = s + t[2];
        acc = *t;
        pc = ops + target(p);
        ARRIVE();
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
        ARRIVE();
      }
      vmcase(JPC) {
        int r = acc;
        acc = *--t;
        BRANCH(r, 1);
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
  by_zero:  // the division not yet counted, as in the reference loop, should
            // the error stop the run
    save(pc);
    --m.steps;
    errors.error(31);
    out = con.values_begin();
    continue;
  hand_over:  // at an instruction boundary, pc not yet executed
    save(pc);
    {
      Exit e = reference(depth);
      if (e != Exit::room) return e;
    }
    load();
    if (left < 0) goto refill;  // the straight run after the ret does not fit
    continue;
  refill:  // at pc, whose straight run the count does not hold
    save(pc);
    if (hot()) return Exit::hot;                           // on to native code
    if (!next_window(pc->straight)) return reference(-1);  // the last steps
    load();
    continue;
  signalled:  // at the jmp or cal pc, fetched and not executed
    save(pc);
    ++m.p;
    RUN::signalled();
  }

#undef VAR
#undef NEXT
#undef NEXT_STORED
#undef BY_ZERO
#undef BEFORE_JUMP
#undef ARRIVE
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

// interpreter/native.cpp: the machine as x86-64 code, made from the code
// store when the run starts (with xbyak, where PL0_NATIVE is defined; else
// the engine runs instead).
//
// Every expression's code is straight-line and every statement leaves
// nothing on the stack, so t - b is known at each code index when the
// program is translated: the code's shape (compiler/shape.h) gives it, and
// native code is made only where the shape is known. Every stack cell is
// then addressed from b alone, and t exists only on the ways out.
// Each push still writes its cell, and each result the cell the reference
// loop writes, in the same order, so the stack, stale cells included, is
// the reference loop's; values are kept in registers too, written through,
// so that nothing has to be read back. A register copy is dropped wherever
// code can be entered from elsewhere.
//
// Steps are counted as the engine counts them (interpreter/loops.h), in
// r15: a jmp and a cal take the straight run of their target off it, a ret
// that of the index it returns to, and a jpc that jumps adds what it skips
// less its target's run on the way there. The code leaves for the loop
// around it (RUN::native) for everything that may print, throw or take
// long: a count below 0 where control arrives, a jmp or cal that sees a
// signal, a full output buffer, a division by 0, and a frame that does not
// fit (the reference loop runs it, as in the engine). The loop re-enters at
// the code index it left for, or, where no native code can be entered,
// hands the run to the engine. Memory is written, then made read and
// execute, never both writable and executable.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/shape.h"
#include "interpreter/divide.h"
#include "interpreter/loops.h"
#include "interpreter/translate.h"

#if defined(PL0_NATIVE)
#include <xbyak/xbyak.h>
#endif

namespace pl0 {

#if !defined(PL0_NATIVE)

Exit RUN::native() { return wasm(); }

bool native_code(const CODESTORE&) { return false; }

#else

namespace {

// The registers between the code and the loop around it.
struct CONTEXT {
  std::int16_t* s;
  std::int16_t* b;
  std::int16_t* t;
  char* out;
  const char* out_limit;
  std::int64_t left;  // the count of steps
  const volatile std::sig_atomic_t* interrupt;
  std::int32_t p;
};

// Why the code left: the loop looks at p (0: the run is over) and at the
// count, a jmp or cal at p saw a signal, the frame at p does not fit, the
// buffer is full (p is where to go on), a division by 0 before p.
enum Leave : int { REENTER, SIGNAL, HAND_OVER, FLUSH, BY_ZERO };

// t - b where no native code runs.
constexpr int UNPLANNED = SHAPE::UNKNOWN;
// Beyond this many cells above b a frame is not planned.
constexpr int PLANNED_CELLS = 1024;

// What the code looks like from t: t - b before each code index (the
// shape's heights), and where code can be entered (with no register copy
// of any cell): where the shape has control arrive, and where the loop
// around goes on after a full buffer or a division by 0.
struct PLAN {
  std::vector<int> off;
  std::vector<bool> entry;
  std::vector<int> straight;
  std::vector<int> level;
  int depth = -1;
  bool ok = false;

  // The straight run from index p; none outside the code.
  int straight_at(int p) const {
    return p >= 0 && p < static_cast<int>(straight.size()) ? straight[static_cast<std::size_t>(p)]
                                                           : 0;
  }
  // The straight run that arriving at a from elsewhere takes off the count:
  // at a = 0 the run is over, and nothing runs on.
  int arriving(int a) const { return a == 0 ? 0 : straight_at(a); }
};

PLAN plan_of(std::span<const INSTRUCTION> code) {
  const int n = static_cast<int>(code.size());
  SHAPE shape = shape_of(code);
  PLAN plan;
  plan.off = std::move(shape.height);
  plan.entry = std::move(shape.entry);
  plan.straight = std::move(shape.straight);
  plan.level = std::move(shape.level);
  plan.depth = shape.depth;
  if (!shape.known) return plan;
  for (int j = 0; j < n; ++j) {
    const INSTRUCTION& i = code[j];
    if (plan.off[j] == UNPLANNED) continue;
    if (plan.off[j] + 4 > PLANNED_CELLS || (i.f == ing && plan.off[j] + i.a + 4 > PLANNED_CELLS))
      return plan;
    if (i.f == sto && j + 1 < n) plan.entry[j + 1] = true;  // after a full buffer
  }
  // A division by a value that may be 0 goes on after the error; one by a
  // positive constant just pushed (and not entered between) cannot fail.
  for (int j = 1; j + 1 < n; ++j) {
    const INSTRUCTION& i = code[j];
    if (plan.off[j] == UNPLANNED || i.f != opr || (i.a != opr_div && i.a != opr_mod)) continue;
    if (!(code[j - 1].f == lit && code[j - 1].a > 0 && !plan.entry[j])) plan.entry[j + 1] = true;
  }
  plan.ok = true;
  return plan;
}

using Xbyak::Label;
using Xbyak::Reg16;
using Xbyak::Reg32;
using Xbyak::Reg64;
using Xbyak::Reg8;

// The code for one code store.
class NATIVE : public Xbyak::CodeGenerator {
 public:
  NATIVE(std::span<const INSTRUCTION> code, const PLAN& plan)
      : Xbyak::CodeGenerator(CODE_BYTES, Xbyak::DontSetProtectRWE),
        code_(code),
        plan_(plan),
        depth_(plan.depth),
        labels_(code.size()),
        past_ing_(code.size()),
        returns_(code.size()),
        levels_(plan.level) {
    generate();
  }

  Leave enter(CONTEXT& c) const { return static_cast<Leave>(getCode<int (*)(CONTEXT*)>()(&c)); }

 private:
  static constexpr std::size_t CODE_BYTES = std::size_t{1} << 18;

  // Where a value of the stack is, besides its cell.
  enum Kind { MEM, REG, CONST };
  struct SLOT {
    Kind kind = MEM;
    int reg = 0;
    int c = 0;
    bool dirty = false;  // its cell not yet written: see write_back
  };
  // The registers that hold values: all caller-saved, so a call forgets
  // them. The machine's own live in callee-saved ones: rbx s, r12 b,
  // r13 the context, r14 out, r15 the count of steps, rbp the signal flag.
  static constexpr int POOL[] = {0, 1, 2, 6, 7, 8, 9, 10, 11};
  static constexpr int FREE = -1, HELD = -2;

  std::span<const INSTRUCTION> code_;
  const PLAN& plan_;
  int depth_;
  std::vector<Label> labels_;
  // Just after the check of an ing: where a cal goes that checked the
  // callee's frame with its own.
  std::vector<Label> past_ing_;
  // For the first index of each body, the indices its cals return to;
  // body_ is the body being made.
  std::vector<std::vector<int> > returns_;
  int body_ = 0;
  static constexpr std::size_t RETURNS_COMPARED = 4;
  std::vector<int> levels_;
  bool skip_ = false;  // the next instruction was fused into this one
  std::vector<SLOT> slot_ = std::vector<SLOT>(PLANNED_CELLS + 2);
  int owner_[16];
  Label leave_, end_, ret_out_, offsets_, straights_, table_, no_entry_, pairs_;

  struct STUB {
    Label at;
    int p, pos;
    Leave why;
  };
  std::vector<std::unique_ptr<STUB> > stubs_;

  // A way out of the code: p, t = b + pos cells, and why.
  Label& stub(int p, int pos, Leave why) {
    stubs_.push_back(std::make_unique<STUB>(STUB{Label(), p, pos, why}));
    return stubs_.back()->at;
  }

  // The way a jpc jumps, out of the line of the code that falls through:
  // the count changed by what the jump skips, then on to a, where t = b +
  // pos cells.
  struct DETOUR {
    Label at;
    int change, a, pos;
  };
  std::vector<std::unique_ptr<DETOUR> > detours_;

  // --- the register copies
  // used_ is one past the highest slot touched since the last reset.
  std::size_t used_ = 0;
  SLOT& at(int pos) {
    const std::size_t k = static_cast<std::size_t>(pos) + 1;
    used_ = std::max(used_, k + 1);
    return slot_[k];
  }
  // Only the register copies are forgotten: every cell is written first
  // (write_back) wherever reset is reached by falling through.
  void reset() {
    std::fill_n(slot_.begin(), used_, SLOT{});
    used_ = 0;
    for (int& o : owner_) o = HELD;
    for (int r : POOL) owner_[r] = FREE;
    dirty_.clear();
  }
  // A cell's write waits in its slot until a later write to the same cell
  // covers it or until anything can look at the stack: write_back comes
  // before every jump, call, return, ing, sto and way out, and before any
  // read of a cell that may be one of them. So the stack is the reference
  // loop's wherever it can be seen.
  std::vector<int> dirty_;
  void mark_dirty(int pos) {
    at(pos).dirty = true;
    dirty_.push_back(pos);
  }
  void write(int pos) {
    SLOT& s = at(pos);
    if (!s.dirty) return;
    if (s.kind == REG) {
      mov(cell(pos), r16(s.reg));
    } else {
      mov(cell(pos), s.c);
    }
    s.dirty = false;
  }
  void write_back() {
    for (int pos : dirty_) write(pos);
    dirty_.clear();
  }
  // Drops the copy of the cell at pos, and its waiting write: the cell is
  // about to be written again, or was written.
  void forget(int pos) {
    SLOT& s = at(pos);
    if (s.kind == REG) owner_[s.reg] = FREE;
    s = SLOT{};
  }
  void forget_register(int r) {
    if (owner_[r] >= 0) {
      write(owner_[r] - 1);
      at(owner_[r] - 1) = SLOT{};
    }
    owner_[r] = FREE;
  }
  // A free register (its copy forgotten if none is free), held until
  // given to a cell or released.
  int take() {
    int lowest = -1;
    for (int r : POOL) {
      if (owner_[r] == FREE) {
        owner_[r] = HELD;
        return r;
      }
      if (owner_[r] >= 0 && (lowest < 0 || owner_[r] < owner_[lowest])) lowest = r;
    }
    write(owner_[lowest] - 1);
    at(owner_[lowest] - 1) = SLOT{};
    owner_[lowest] = HELD;
    return lowest;
  }
  void release(int r) { owner_[r] = FREE; }
  void give(int pos, int r) {
    forget(pos);
    at(pos) = SLOT{REG, r, 0};
    owner_[r] = pos + 1;
  }
  // The bytes of n cells, as an address offset.
  static std::int64_t cells(int n) { return std::int64_t{2} * n; }
  Reg32 r32(int r) { return Reg32(r); }
  Reg16 r16(int r) { return Reg16(r); }
  Reg64 r64(int r) { return Reg64(r); }
  Reg8 r8(int r) { return Reg8(r, r >= 4 && r < 8); }
  Xbyak::Address cell(int pos) { return word[r12 + cells(pos)]; }

  // A register with the value at pos, which keeps its copy.
  int value(int pos) {
    SLOT s = at(pos);
    if (s.kind == REG) return s.reg;
    int r = take();
    if (s.kind == CONST) {
      mov(r32(r), s.c);
    } else {
      movsx(r32(r), cell(pos));
    }
    give(pos, r);
    at(pos).dirty = s.dirty;  // still on the list
    return r;
  }

  // The cell of the variable (l, a) at code index k; a static-link walk
  // uses a register, released by the caller with done_variable.
  int walk_ = FREE;
  Xbyak::Address variable(int k, int l, int a) {
    const int level = levels_[static_cast<std::size_t>(k)];
    if (level > 0 && l == level) return word[rbx + cells(MAIN_BASE + a)];
    if (l <= 0) return word[r12 + cells(a)];
    walk_ = take();
    const Reg64 w = r64(walk_);
    movsx(w, word[r12]);
    for (int k = 1; k < l; ++k) movsx(w, word[rbx + w * 2]);
    return word[rbx + w * 2 + cells(a)];
  }
  void done_variable() {
    if (walk_ != FREE) release(walk_);
    walk_ = FREE;
  }

  // Before a jmp or cal: the signal flag.
  void before_jump(int k, int pos) {
    cmp(dword[rbp], 0);
    jne(stub(k, pos, SIGNAL), T_NEAR);
  }
  // Arriving at a from elsewhere, with t = b + pos cells there: its
  // straight run off the count, which leaves for the loop around when it
  // goes below 0.
  void arrive(int a, int pos) {
    const int n = plan_.arriving(a);
    if (n == 0) return;
    sub(r15, n);
    js(stub(a, pos, REENTER), T_NEAR);
  }
  void jump_to(int a, int pos) {
    if (a == 0) {
      jmp(stub(0, pos, REENTER), T_NEAR);
    } else {
      jmp(labels_[static_cast<std::size_t>(a)], T_NEAR);
    }
  }
  // Where the jpc at k jumps to, to a with t = b + pos cells there: a's
  // label, or the detour that counts what the jump skips.
  Label& jpc_target(int k, int a, int pos) {
    const int change = plan_.straight_at(k + 1) - plan_.arriving(a);
    if (change == 0) {
      return a == 0 ? stub(0, pos, REENTER) : labels_[static_cast<std::size_t>(a)];
    }
    detours_.push_back(std::make_unique<DETOUR>(DETOUR{Label(), change, a, pos}));
    return detours_.back()->at;
  }

  // The text of the stored value in eax and its line end at r14, as
  // Console::put_value writes it, with branches of this store's own.
  void stored_value() {
    Label positive, two, big, four, five, done;
    test(eax, eax);
    jns(positive);
    mov(byte[r14], '-');
    add(r14, 1);
    neg(eax);  // 32768 at most
    L(positive);
    cmp(eax, 100);
    jae(big, T_NEAR);
    cmp(eax, 10);
    jae(two);
    add(eax, '0' | '\n' << 8);
    mov(word[r14], ax);
    add(r14, 2);
    jmp(done, T_NEAR);
    L(two);
    lea(rcx, ptr[rip + pairs_]);
    movzx(eax, word[rcx + rax * 2]);
    mov(word[r14], ax);
    mov(byte[r14 + 2], '\n');
    add(r14, 3);
    jmp(done, T_NEAR);
    L(big);
    cmp(eax, 10000);
    jae(five, T_NEAR);
    hundreds();
    cmp(ecx, 10);
    jae(four);
    add(ecx, '0');
    mov(byte[r14], cl);
    mov(word[r14 + 1], ax);
    mov(byte[r14 + 3], '\n');
    add(r14, 4);
    jmp(done, T_NEAR);
    L(five);
    mov(ecx, eax);
    mov(edx, 0xd1b71759U);  // x / 10000 for x below 2^16
    imul(rcx, rdx);
    shr(rcx, 45);
    imul(edx, ecx, 10000);
    sub(eax, edx);
    add(ecx, '0');
    mov(byte[r14], cl);
    add(r14, 1);
    hundreds();  // the other four digits, all written
    L(four);
    movzx(ecx, word[rsi + rcx * 2]);
    mov(word[r14], cx);
    mov(word[r14 + 2], ax);
    mov(byte[r14 + 4], '\n');
    add(r14, 5);
    L(done);
  }
  // eax below 10000: ecx its hundreds, eax the text of its last two
  // digits, rsi the digit pairs.
  void hundreds() {
    mov(ecx, eax);
    imul(rcx, rcx, 0x51eb851f);  // x / 100 for x below 2^16
    shr(rcx, 37);
    imul(edx, ecx, 100);
    sub(eax, edx);
    lea(rsi, ptr[rip + pairs_]);
    movzx(eax, word[rsi + rax * 2]);
  }

  void generate();
  void instruction(int k);
  void binary(int k, int a, int pos);
};

void NATIVE::generate() {
  // int code(CONTEXT* c)
  push(rbx);
  push(rbp);
  push(r12);
  push(r13);
  push(r14);
  push(r15);
  sub(rsp, 8);
  mov(r13, rdi);
  mov(rbx, ptr[r13 + offsetof(CONTEXT, s)]);
  mov(r12, ptr[r13 + offsetof(CONTEXT, b)]);
  mov(r14, ptr[r13 + offsetof(CONTEXT, out)]);
  mov(r15, ptr[r13 + offsetof(CONTEXT, left)]);
  mov(rbp, ptr[r13 + offsetof(CONTEXT, interrupt)]);
  mov(eax, dword[r13 + offsetof(CONTEXT, p)]);
  lea(rcx, ptr[rip + table_]);
  jmp(ptr[rcx + rax * 8]);

  const int n = static_cast<int>(code_.size());
  for (int k = 0; k < n; ++k) {
    const INSTRUCTION& i = code_[k];
    if (i.f == cal && plan_.off[k] != UNPLANNED && k + 1 < n && i.a > 0 && i.a < n &&
        plan_.off[static_cast<std::size_t>(k) + 1] != UNPLANNED) {
      returns_[static_cast<std::size_t>(i.a)].push_back(k + 1);
    }
  }
  reset();
  for (int k = 0; k < n; ++k) {
    if (plan_.off[k] == UNPLANNED) continue;
    if (skip_) {
      skip_ = false;
      continue;
    }
    if (plan_.entry[k]) {
      write_back();
      reset();
    }
    L(labels_[static_cast<std::size_t>(k)]);
    instruction(k);
  }

  // ret: p and the t it leaves, checked against the plan of p
  L(ret_out_);
  mov(dword[r13 + offsetof(CONTEXT, p)], ecx);
  mov(ptr[r13 + offsetof(CONTEXT, t)], rdx);
  mov(eax, REENTER);
  L(leave_);
  mov(ptr[r13 + offsetof(CONTEXT, b)], r12);
  mov(ptr[r13 + offsetof(CONTEXT, out)], r14);
  mov(ptr[r13 + offsetof(CONTEXT, left)], r15);
  add(rsp, 8);
  pop(r15);
  pop(r14);
  pop(r13);
  pop(r12);
  pop(rbp);
  pop(rbx);
  ret();
  L(no_entry_);  // never taken: the loop enters only where the plan allows
  mov(eax, REENTER);
  jmp(leave_, T_NEAR);
  for (const auto& d : detours_) {
    L(d->at);
    add(r15, d->change);
    if (d->change < 0) js(stub(d->a, d->pos, REENTER), T_NEAR);
    jump_to(d->a, d->pos);
  }
  for (const auto& s : stubs_) {
    L(s->at);
    mov(dword[r13 + offsetof(CONTEXT, p)], s->p);
    lea(rax, ptr[r12 + cells(s->pos)]);
    mov(ptr[r13 + offsetof(CONTEXT, t)], rax);
    mov(eax, s->why);
    jmp(leave_, T_NEAR);
  }

  align(8);
  L(table_);
  for (int k = 0; k < n; ++k) {
    putL(plan_.entry[k] && plan_.off[k] != UNPLANNED ? labels_[static_cast<std::size_t>(k)]
                                                     : no_entry_);
  }
  // t - b at every return point a ret may go to, else a value t - b never has
  L(offsets_);
  for (int k = 0; k < n; ++k) {
    const bool returns = k > 0 && code_[k - 1].f == cal && plan_.off[k] != UNPLANNED;
    dw(static_cast<std::uint16_t>(returns ? plan_.off[k] : INT16_MAX));
  }
  // the straight run a ret takes off the count where it returns to
  L(straights_);
  for (int k = 0; k < n; ++k) dw(static_cast<std::uint16_t>(plan_.arriving(k)));
  L(pairs_);  // the digit pairs of the stored values' text
  for (int k = 0; k < 200; ++k) db(static_cast<std::uint8_t>(DIGIT_PAIRS[k]));
}

void NATIVE::instruction(int k) {
  const INSTRUCTION& i = code_[k];
  const int pos = plan_.off[k];
  switch (i.f) {
    case lit:
      forget(pos + 1);
      at(pos + 1) = SLOT{CONST, 0, i.a};
      mark_dirty(pos + 1);
      break;
    case lod: {
      std::int16_t l = i.l, a = i.a;
      if (l != 0) {
        write_back();  // a frame reached by its links may be this one
      } else if (a >= -1 && a <= PLANNED_CELLS) {
        write(a);
      }
      forget(pos + 1);
      int r = take();
      Xbyak::Address v = variable(k, l, a);
      movsx(r32(r), v);
      done_variable();
      give(pos + 1, r);
      mark_dirty(pos + 1);
      break;
    }
    case sto: {
      write_back();
      SLOT s = at(pos);
      int r = s.kind == CONST ? FREE : value(pos);
      if (r != FREE) owner_[r] = HELD;
      Xbyak::Address v = variable(k, i.l, i.a);
      if (r == FREE) {
        mov(v, s.c);
      } else {
        mov(v, r16(r));
      }
      done_variable();
      if (r == FREE) {  // a constant's text is known
        char text[Console::SLACK];
        const char* end = Console::put_value(text, static_cast<std::int16_t>(s.c));
        for (const char* c = text; c != end; ++c) mov(byte[r14 + (c - text)], *c);
        add(r14, static_cast<std::uint32_t>(end - text));
      } else {
        if (r != 0) mov(eax, r32(r));
        stored_value();
      }
      cmp(r14, ptr[r13 + offsetof(CONTEXT, out_limit)]);
      jae(stub(k + 1, pos - 1, FLUSH), T_NEAR);
      reset();
      break;
    }
    case opr: binary(k, i.a, pos); break;
    case cal: {
      write_back();
      reset();
      // The three links, and the callee's frame as its ing checks it: the
      // cal goes past that check (a frame that does not fit is handed over
      // here, and the reference loop makes it as it would there).
      const int room = TOP - depth_ - code_[static_cast<std::size_t>(i.a)].a;
      const bool past = room >= 0;
      lea(rax, ptr[rbx + cells((past ? std::min(TOP - 3, room) : TOP - 3) - pos)]);
      cmp(r12, rax);
      ja(stub(k, pos, HAND_OVER), T_NEAR);
      before_jump(k, pos);  // the count below, once the frame is made
      mov(rax, r12);
      sub(rax, rbx);
      sar(rax, 1);
      if (i.l <= 0) {
        mov(ecx, eax);
      } else {
        movsx(rcx, word[r12]);
        for (int j = 1; j < i.l; ++j) movsx(rcx, word[rbx + rcx * 2]);
      }
      mov(word[r12 + cells(pos + 1)], cx);
      mov(word[r12 + cells(pos + 2)], ax);
      mov(word[r12 + cells(pos + 3)], k + 1);
      add(r12, static_cast<std::uint32_t>(cells(pos + 1)));
      arrive(i.a, -1);
      jmp((past ? past_ing_ : labels_)[static_cast<std::size_t>(i.a)], T_NEAR);
      break;
    }
    case pl0::ret:
      write_back();
      reset();
      lea(rdx, ptr[r12 - 2]);        // t = b - 1
      movsx(ecx, word[r12 + 4]);     // p: the return address
      movsx(rax, word[r12 + 2]);     // the dynamic link
      lea(r12, ptr[rbx + rax * 2]);  // b
      if (const auto& to = returns_[static_cast<std::size_t>(body_)];
          to.size() <= RETURNS_COMPARED) {
        for (int r : to) {  // each place the body returns to, with its t - b
          Label next;
          cmp(ecx, r);
          jne(next);
          if (const int n = plan_.arriving(r); n != 0) {
            sub(r15, n);
            js(ret_out_, T_NEAR);
          }
          lea(rax, ptr[r12 + cells(plan_.off[static_cast<std::size_t>(r)])]);
          cmp(rax, rdx);
          je(labels_[static_cast<std::size_t>(r)], T_NEAR);
          jmp(ret_out_, T_NEAR);
          L(next);
        }
      }
      cmp(ecx, static_cast<int>(code_.size()));
      jae(ret_out_, T_NEAR);
      lea(rsi, ptr[rip + straights_]);
      movzx(eax, word[rsi + rcx * 2]);
      sub(r15, rax);
      js(ret_out_, T_NEAR);
      mov(rax, rdx);
      sub(rax, r12);
      sar(rax, 1);
      lea(rsi, ptr[rip + offsets_]);
      movsx(edi, word[rsi + rcx * 2]);
      cmp(eax, edi);
      jne(ret_out_, T_NEAR);
      lea(rsi, ptr[rip + table_]);
      jmp(ptr[rsi + rcx * 8]);
      break;
    case ing: {
      write_back();
      reset();
      if (k == code_[0].a || !returns_[static_cast<std::size_t>(k)].empty()) body_ = k;
      const int top_limit = TOP - depth_ - i.a;  // the highest t the frame fits on
      if (top_limit < 0) {
        jmp(stub(k, pos, HAND_OVER), T_NEAR);
      } else {
        lea(rax, ptr[rbx + cells(top_limit + 1)]);
        cmp(r12, rax);
        ja(stub(k, pos, HAND_OVER), T_NEAR);
      }
      L(past_ing_[static_cast<std::size_t>(k)]);
      break;
    }
    case pl0::jmp:
      write_back();
      before_jump(k, pos);
      arrive(i.a, pos);
      jump_to(i.a, pos);
      break;
    case jpc: {
      write_back();
      SLOT s = at(pos);
      forget(pos);
      if (s.kind == CONST) {
        if (s.c == 0) jmp(jpc_target(k, i.a, pos - 1), T_NEAR);
      } else {
        if (s.kind == REG) {
          test(r32(s.reg), r32(s.reg));
        } else {
          cmp(cell(pos), 0);
        }
        jz(jpc_target(k, i.a, pos - 1), T_NEAR);
      }
      break;
    }
    default: break;  // an f outside the table does nothing
  }
}

void NATIVE::binary(int k, int a, int pos) {
  if (a == opr_neg || a == opr_odd) {
    int r = value(pos);
    if (a == opr_neg) {
      neg(r32(r));
      movsx(r32(r), r16(r));
    } else {  // x % 2 truncated: x - ((x + (x < 0)) & -2)
      owner_[r] = HELD;
      int w = take();
      mov(r32(w), r32(r));
      shr(r32(w), 31);
      add(r32(w), r32(r));
      and_(r32(w), -2);
      sub(r32(r), r32(w));
      release(w);
      owner_[r] = pos + 1;
    }
    mark_dirty(pos);
    return;
  }
  if (!is_binary(a)) return;  // opr 0 and unknown numbers do nothing
  const int left = pos - 1, right = pos;
  const SLOT y = at(right);
  const bool by_const = y.kind == CONST;

  if ((a == opr_div || a == opr_mod) && !(by_const && y.c > 0)) {
    // idiv: the left operand into eax, edx taken, the divisor elsewhere,
    // from their registers where they are (a cell just written is not read
    // back); the stack as it is for the way out on a divisor 0.
    write_back();
    const SLOT x = at(left);
    int d = y.kind == REG ? y.reg : FREE;
    if (d == FREE || d == 0 || d == 2) {
      d = x.kind == REG && x.reg == 1 ? 6 : 1;
      if (y.kind == REG) {
        mov(r32(d), r32(y.reg));
      } else if (y.kind == CONST) {
        mov(r32(d), y.c);
      } else {
        movsx(r32(d), cell(right));
      }
    }
    if (x.kind == REG) {
      if (x.reg != 0) mov(eax, r32(x.reg));
    } else if (x.kind == CONST) {
      mov(eax, x.c);
    } else {
      movsx(eax, cell(left));
    }
    // every cell is written: what is dropped here is only copies
    forget(left);
    forget(right);
    forget_register(0);
    forget_register(2);
    forget_register(d);
    test(r32(d), r32(d));
    jz(stub(k + 1, left, BY_ZERO), T_NEAR);
    cdq();
    idiv(r32(d));
    const int r = a == opr_div ? 0 : 2;
    movsx(r32(r), r16(r));
    give(left, r);
    mark_dirty(left);
    return;
  }

  int x = value(left);
  owner_[x] = HELD;
  int yr = by_const ? FREE : value(right);
  if (yr != FREE) owner_[yr] = HELD;
  const Reg32 rx = r32(x);
  auto operand = [&](auto&& with_reg, auto&& with_imm) {
    if (by_const) {
      with_imm(y.c);
    } else {
      with_reg(r32(yr));
    }
  };
  const bool relation = is_relation(a);
  const bool jumps = relation && k + 1 < static_cast<int>(code_.size()) && code_[k + 1].f == jpc &&
                     !plan_.entry[k + 1];
  switch (a) {
    case opr_add: operand([&](Reg32 r) { add(rx, r); }, [&](int c) { add(rx, c); }); break;
    case opr_sub: operand([&](Reg32 r) { sub(rx, r); }, [&](int c) { sub(rx, c); }); break;
    case opr_mul: operand([&](Reg32 r) { imul(rx, r); }, [&](int c) { imul(rx, rx, c); }); break;
    case opr_div:
    case opr_mod: {  // by a positive constant: its reciprocal, as divide_positive
      int w = take(), v = take();
      movsxd(r64(w), rx);
      mov(r64(v), reciprocal(y.c));
      imul(r64(w), r64(v));
      sar(r64(w), 32);
      mov(r32(v), rx);
      sar(r32(v), 31);
      sub(r32(w), r32(v));
      if (a == opr_div) {
        mov(rx, r32(w));
      } else {
        imul(r32(w), r32(w), y.c);
        sub(rx, r32(w));
      }
      release(w);
      release(v);
      break;
    }
    default: operand([&](Reg32 r) { cmp(rx, r); }, [&](int c) { cmp(rx, c); }); break;
  }
  if (relation) {
    const Reg8 low = r8(x);
    switch (a) {
      case opr_eql: sete(low); break;
      case opr_neq: setne(low); break;
      case opr_lss: setl(low); break;
      case opr_geq: setge(low); break;
      case opr_gtr: setg(low); break;
      default: setle(low); break;
    }
    movzx(rx, low);
  } else {
    movsx(rx, r16(x));
  }
  if (at(right).dirty) {  // its write waits, with its copy
    if (yr != FREE) owner_[yr] = right + 1;
  } else {
    if (yr != FREE) release(yr);
    forget(right);
  }
  owner_[x] = FREE;
  give(left, x);
  mark_dirty(left);
  if (jumps) {  // the jpc that follows, on the flags, which mov keeps
    write_back();
    Label& target = jpc_target(k + 1, code_[k + 1].a, left - 1);
    switch (a) {
      case opr_eql: jne(target, T_NEAR); break;
      case opr_neq: je(target, T_NEAR); break;
      case opr_lss: jge(target, T_NEAR); break;
      case opr_geq: jl(target, T_NEAR); break;
      case opr_gtr: jle(target, T_NEAR); break;
      default: jg(target, T_NEAR); break;
    }
    forget(left);
    skip_ = true;
  }
}

}  // namespace

bool native_code(const CODESTORE& store) {
  const std::span<const INSTRUCTION> code{store.code, static_cast<std::size_t>(store.cx)};
  const PLAN plan = plan_of(code);
  if (!plan.ok) return false;
  try {
    NATIVE native(code, plan);
    return native.setProtectModeRE(false);
  } catch (const Xbyak::Error&) {
    return false;
  }
}

Exit RUN::native() {
  const std::span<const INSTRUCTION> code{store.code, static_cast<std::size_t>(store.cx)};
  const PLAN plan = plan_of(code);
  if (!plan.ok) return engine();
  const int depth = plan.depth;
  std::unique_ptr<NATIVE> native;
  try {
    native = std::make_unique<NATIVE>(code, plan);
    native->setProtectModeRE();
  } catch (const Xbyak::Error&) {  // no memory, or none that may run
    return engine();
  }

  std::int16_t* const s = m.s;
  CONTEXT c{s,
            s + m.b,
            s + m.t,
            con.values_begin(),
            con.values_limit(),
            open_window(plan.straight_at(m.p)),
            interrupt,
            m.p};
  // The registers out to the machine and back; the count at p, or at the
  // end of the run.
  auto save = [&](bool ended = false) {
    m.p = c.p;
    m.b = static_cast<int>(c.b - s);
    m.t = static_cast<int>(c.t - s);
    m.steps = steps_at(c.left, ended ? 0 : plan.straight_at(c.p));
    con.values_end(c.out);
  };
  auto load = [&] {
    c.p = m.p;
    c.b = s + m.b;
    c.t = s + m.t;
    c.left = open_window(plan.straight_at(m.p));
    c.out = con.values_begin();
  };
  for (;;) {
    const int p = c.p;
    if (c.left < 0) {  // the straight run from p does not fit in the count
      save();
      if (!next_window(plan.straight_at(p))) return reference(-1);  // the last steps
      load();
    }
    if (p < 0 || p >= store.cx || !plan.entry[static_cast<std::size_t>(p)] ||
        plan.off[static_cast<std::size_t>(p)] != c.t - c.b) {
      save();
      return engine();
    }
    if (c.t - s + depth > TOP) {  // a frame the code did not reserve
      save();
      Exit e = reference(depth);
      if (e != Exit::room) return e;
      load();
      continue;
    }
    switch (native->enter(c)) {
      case REENTER:
        if (c.p == 0) {  // the main program returned
          save(true);
          return Exit::finished;
        }
        break;
      case SIGNAL:  // at the jmp or cal p, fetched and not executed
        save();
        ++m.p;
        signalled();
      case HAND_OVER: {
        save();
        Exit e = reference(depth);
        if (e != Exit::room) return e;
        load();
        break;
      }
      case FLUSH:
        con.values_end(c.out);
        con.flush();
        c.out = con.values_begin();
        break;
      case BY_ZERO:
        save();
        errors.error(31);
        c.out = con.values_begin();
        break;
    }
  }
}

#endif

}  // namespace pl0

// interpreter/native.cpp: the machine as x86-64 code, made from the code
// store when the run is hot, or at its start for Engine::native (with
// xbyak, where PL0_NATIVE is defined; else the engine runs instead).
//
// Every expression's code is straight-line and every statement leaves
// nothing on the stack, so t - b is known at each code index when the
// program is translated: the code's shape (compiler/shape.h) gives it, and
// native code is made only where the shape is known. Every stack cell is
// then addressed from b alone, and t exists only on the ways out.
// Each cell the reference loop writes gets its last value, kept in a
// register, as a constant or as a variable's cell (a lod's value is read
// where it is used, until a sto writes the variable) until anything can
// look at the stack (see write_back), so the stack, stale cells included,
// is the reference loop's wherever it can be seen; on the way a jpc falls
// through the writes wait on, and the way it jumps makes them. A write is
// not made at all where every way on writes the cell again before anything
// can look (PLAN::cover): at a jmp, a jpc's detour, a sto or where control
// arrives, it is made only on the ways out of the code between. A register
// copy is dropped wherever code can be entered from elsewhere, but after a
// sto (what waits there is in no register) and after a division by a value
// (the loop comes back through a stub that reloads the copies).
//
// Steps are counted as the engine counts them (interpreter/loops.h), in
// r15: a jmp and a cal take the straight run of their target off it, a ret
// that of the index it returns to, and a jpc that jumps adds what it skips
// less its target's run on the way there. The code leaves for the loop
// around it (RUN::native) for everything that may print, throw or take
// long: a count below 0 where control arrives, a full output buffer, a
// division by 0, and a frame that does not fit (the reference loop runs
// it, as in the engine). A jmp or cal whose target's run the count does
// not hold leaves before it executes, so that the loop looks at the signal
// flag there: the flag costs the code nothing, and while a signal waits
// the loop enters the code with a count so far below 0 that the very next
// jmp or cal leaves. The loop re-enters at the code index it left for,
// or, where no native code can be entered, hands the run to the engine.
// Memory is written, then made read and execute, never both writable and
// executable.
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
#include <sys/syscall.h>
#include <unistd.h>
#include <xbyak/xbyak.h>
#endif

namespace pl0 {

#if !defined(PL0_NATIVE)

Exit RUN::native() { return wasm(); }

// The WebAssembly build makes its module at once, as native() does.
Exit RUN::tiered() { return native(); }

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
  std::int32_t p;
  void* stack;  // the machine stack pointer the code runs on, for the ways out
};

// Why the code left: the loop looks at p (0: the run is over) and at the
// count, the jmp or cal at p (not executed) found the count short, the
// frame at p does not fit, the buffer is full (p is where to go on), a
// division by 0 before p.
enum Leave : int { REENTER, COUNT, HAND_OVER, FLUSH, BY_ZERO };

// Added to the count while a signal waits: every jmp and cal leaves.
constexpr std::int64_t WAITING = -(std::int64_t{1} << 62);

// t - b where no native code runs.
constexpr int UNPLANNED = SHAPE::UNKNOWN;
// Beyond this many cells above b a frame is not planned.
constexpr int PLANNED_CELLS = 1024;

// What the code looks like from t: t - b before each code index (the
// shape's heights), and where code can be entered (with no register copy
// of any cell): where the shape has control arrive, where the loop around
// goes on after a full buffer or a division by 0, and at each jmp and cal.
struct PLAN {
  std::vector<int> off;
  std::vector<bool> entry;
  // Where control arrives other than from the index before (the shape's).
  std::vector<bool> arrival;
  // For each index, the cells (t - b offsets, sorted) that every way on
  // from it writes again before anything can look at them or read them: a
  // write that waits there for one of them need not be made, since a later
  // one covers it (see cover_of).
  std::vector<std::vector<int> > cover;
  // For each index of an entered body with an ing first, the cells of its
  // frame (links and variables), else 0. Only a sto writes a variable's
  // cell below it (every height of the body is at least the frame's top).
  std::vector<int> frame;
  std::vector<int> straight;
  std::vector<int> level;
  int depth = -1;
  bool ok = false;
  // Only a cal writes the link cells (links_kept): a ret finds in them what
  // its cal wrote.
  bool links = false;

  // The straight run from index p; none outside the code.
  int straight_at(int p) const {
    return p >= 0 && p < static_cast<int>(straight.size()) ? straight[static_cast<std::size_t>(p)]
                                                           : 0;
  }
  // The straight run that arriving at a from elsewhere takes off the count:
  // at a = 0 the run is over, and nothing runs on.
  int arriving(int a) const { return a == 0 ? 0 : straight_at(a); }
  // The cell at t - b = pos is written again on every way on from p before
  // it can be seen: none past the end, none at 0, where the run is over.
  bool covered(int p, int pos) const {
    if (p <= 0 || p >= static_cast<int>(cover.size())) return false;
    const std::vector<int>& cells = cover[static_cast<std::size_t>(p)];
    return std::binary_search(cells.begin(), cells.end(), pos);
  }
};

// The cells each index's ways on write before anything looks at them, as
// the code below makes them: a lit or lod writes the cell above the top;
// an opr or jpc reads its operands (their cells, should they be read back
// from the stack, must hold them); a lod reads its variable's cell, or
// every cell when it follows static links from a procedure's frame (the
// frame it reaches may be this one). Every jmp, cal, ret, ing and sto, and a
// division by a value that may be 0, can leave the code or hand the stack
// to other code, so nothing is covered across them. A jpc's cells are
// those both ways cover; one that jumps back covers nothing. One pass from
// the end: every jump back is a jmp or covers nothing.
std::vector<std::vector<int> > cover_of(std::span<const INSTRUCTION> code, const PLAN& plan) {
  const int n = static_cast<int>(code.size());
  std::vector<std::vector<int> > cover(static_cast<std::size_t>(n));
  const INSTRUCTION& main_ing = code[static_cast<std::size_t>(code[0].a)];
  auto without = [](std::vector<int> cells, std::initializer_list<int> read) {
    std::erase_if(cells,
                  [&](int c) { return std::find(read.begin(), read.end(), c) != read.end(); });
    return cells;
  };
  auto with = [](std::vector<int> cells, int written) {
    const auto at = std::lower_bound(cells.begin(), cells.end(), written);
    if (at == cells.end() || *at != written) cells.insert(at, written);
    return cells;
  };
  auto planned = [&](int j) {
    return j >= 0 && j < n && plan.off[static_cast<std::size_t>(j)] != UNPLANNED;
  };
  for (int j = n - 1; j >= 0; --j) {
    if (!planned(j)) continue;
    const INSTRUCTION& i = code[static_cast<std::size_t>(j)];
    const int pos = plan.off[static_cast<std::size_t>(j)];
    std::vector<int> next =
        planned(j + 1) ? cover[static_cast<std::size_t>(j) + 1] : std::vector<int>{};
    std::vector<int>& here = cover[static_cast<std::size_t>(j)];
    switch (i.f) {
      case lit: here = with(std::move(next), pos + 1); break;
      case lod: {
        const int level = plan.level[static_cast<std::size_t>(j)];
        if (level > 0 && i.l == level && main_ing.f == ing && i.a >= 0 && i.a < main_ing.a) {
          here = with(std::move(next), pos + 1);  // the main program's, below every frame
        } else if (i.l == 0) {
          here = without(with(std::move(next), pos + 1), {static_cast<int>(i.a)});
        }
        break;
      }
      case opr:
        if (i.a == opr_neg || i.a == opr_odd) {
          here = without(std::move(next), {pos});
        } else if (!is_binary(i.a)) {
          here = std::move(next);
        } else if ((i.a == opr_div || i.a == opr_mod) &&
                   !(code[static_cast<std::size_t>(j) - 1].f == lit &&
                     code[static_cast<std::size_t>(j) - 1].a > 0 && planned(j - 1) &&
                     !plan.entry[static_cast<std::size_t>(j)])) {
          // may leave for a divisor 0
        } else {
          here = without(std::move(next), {pos - 1, pos});
        }
        break;
      case jpc:
        if (i.a > j && planned(i.a)) {
          const std::vector<int>& there = cover[static_cast<std::size_t>(i.a)];
          std::vector<int> both;
          std::set_intersection(next.begin(), next.end(), there.begin(), there.end(),
                                std::back_inserter(both));
          here = without(std::move(both), {pos});
        }
        break;
      case sto:
      case cal:
      case pl0::ret:
      case ing:
      case pl0::jmp: break;
      default: here = std::move(next); break;  // does nothing
    }
  }
  return cover;
}

// Only a cal writes the link cells, and the static link it writes is a
// frame of the block that declares the callee: every entered body's frame
// holds its links, each cal names the callee's declaring block by its level
// difference, and each lod and sto reaches a variable of the frame its
// level difference names, as the compiler makes them.
bool links_kept(std::span<const INSTRUCTION> code, const SHAPE& shape) {
  const int n = static_cast<int>(code.size());
  const std::vector<BODY>& bodies = shape.bodies;
  auto ancestor = [&](int body, int l) {
    for (; body >= 0 && l > 0; --l) body = bodies[static_cast<std::size_t>(body)].parent;
    return l == 0 ? body : -1;
  };
  auto frame = [&](int body) {  // the cells of its frame, 0 for none known
    if (body < 0 || !bodies[static_cast<std::size_t>(body)].entered) return 0;
    return static_cast<int>(
        code[static_cast<std::size_t>(bodies[static_cast<std::size_t>(body)].begin)].a);
  };
  auto entered_at = [&](int a) {  // the body a cal of a enters, past an opening jmp
    if (a > 0 && a < n && code[static_cast<std::size_t>(a)].f == jmp)
      a = code[static_cast<std::size_t>(a)].a;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      if (bodies[k].begin == a) return static_cast<int>(k);
    }
    return -1;
  };
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    const BODY& body = bodies[k];
    if (!body.entered) continue;
    const int here = static_cast<int>(k);
    if (frame(here) < FRAME_LINKS) return false;
    for (int j = body.begin; j <= body.end; ++j) {
      const INSTRUCTION& i = code[static_cast<std::size_t>(j)];
      if (i.f == lod || i.f == sto) {
        if (i.l < 0 || i.a < FRAME_LINKS || i.a >= frame(ancestor(here, i.l))) return false;
      } else if (i.f == cal) {
        const int callee = entered_at(i.a);
        if (callee < 0 || i.l < 0 || ancestor(here, i.l) < 0 ||
            bodies[static_cast<std::size_t>(callee)].parent != ancestor(here, i.l))
          return false;
      }
    }
  }
  return true;
}

PLAN plan_of(std::span<const INSTRUCTION> code) {
  const int n = static_cast<int>(code.size());
  SHAPE shape = shape_of(code);
  PLAN plan;
  plan.off = std::move(shape.height);
  plan.entry = std::move(shape.entry);
  plan.arrival = plan.entry;
  plan.straight = std::move(shape.straight);
  plan.level = std::move(shape.level);
  plan.depth = shape.depth;
  if (!shape.known) return plan;
  plan.links = links_kept(code, shape);
  plan.frame.assign(static_cast<std::size_t>(n), 0);
  for (const BODY& body : shape.bodies) {
    const INSTRUCTION& first = code[static_cast<std::size_t>(body.begin)];
    if (!body.entered || first.f != ing) continue;
    for (int j = body.begin; j <= body.end; ++j) plan.frame[static_cast<std::size_t>(j)] = first.a;
  }
  for (int j = 0; j < n; ++j) {
    const INSTRUCTION& i = code[j];
    if (plan.off[j] == UNPLANNED) continue;
    if (plan.off[j] + 4 > PLANNED_CELLS || (i.f == ing && plan.off[j] + i.a + 4 > PLANNED_CELLS))
      return plan;
    if (i.f == sto && j + 1 < n) plan.entry[j + 1] = true;  // after a full buffer
    if (i.f == jmp || i.f == cal) plan.entry[j] = true;     // with the count short
  }
  // A division by a value that may be 0 goes on after the error; one by a
  // positive constant just pushed (and not entered between) cannot fail.
  for (int j = 1; j + 1 < n; ++j) {
    const INSTRUCTION& i = code[j];
    if (plan.off[j] == UNPLANNED || i.f != opr || (i.a != opr_div && i.a != opr_mod)) continue;
    if (!(code[j - 1].f == lit && code[j - 1].a > 0 && !plan.entry[j])) plan.entry[j + 1] = true;
  }
  plan.cover = cover_of(code, plan);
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
        back_(code.size()),
        back_at_(code.size()),
        resume_(code.size()),
        reloads_(code.size()),
        returns_(code.size()),
        levels_(plan.level) {
    generate();
  }

  Leave enter(CONTEXT& c) const { return static_cast<Leave>(getCode<int (*)(CONTEXT*)>()(&c)); }

 private:
  static constexpr std::size_t CODE_BYTES = std::size_t{1} << 18;

  // Where a value of the stack is, besides its cell: in memory, a register,
  // a constant, or a variable's cell (c bytes from the register reg) while
  // the variable keeps it: a lod's value, read where it is used, or the
  // value a sto just stored.
  enum Kind { MEM, REG, CONST, VAR };
  struct SLOT {
    Kind kind = MEM;
    int reg = 0;
    int c = 0;
    bool dirty = false;  // its cell not yet written: see write_back
    // A register whose value is its low 16 bits alone (+, - and * need no
    // more): sign-extended where the whole value counts.
    bool raw = false;
  };
  // The registers that hold values: all caller-saved, so a call forgets
  // them. The machine's own live in callee-saved ones: rbx s, r12 b,
  // r13 b as a cell index, r14 out, r15 the count of steps, rbp the
  // context.
  static constexpr int POOL[] = {0, 1, 2, 6, 7, 8, 9, 10, 11};
  static constexpr int FREE = -1, HELD = -2;

  std::span<const INSTRUCTION> code_;
  const PLAN& plan_;
  int depth_;
  std::vector<Label> labels_;
  // Just after the check of an ing: where a cal goes that checked the
  // callee's frame with its own.
  std::vector<Label> past_ing_;
  std::vector<Label> back_, back_at_;
  // Where the loop comes back after a division that found its divisor 0
  // (or the reference loop hands the run back there): the registers that
  // hold cells at that index, reloaded from the cells, which hold their
  // values, then on at its label with the copies it had.
  std::vector<Label> resume_;
  std::vector<std::vector<std::pair<int, int> > > reloads_;  // cell, register
  std::vector<int> resumes_;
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
  Label dispatch_, enter_, foreign_;
  // Each cal pushes its own return address with x86's call, and a ret
  // returns with x86's ret, predicted, to just after it, where b is the
  // caller's again and the count is taken: the frame is the one that cal
  // made, since only a cal writes link cells (plan_.links) and frames come
  // and go in order while the code runs. Below the return addresses of the
  // cals made since the code was entered lies foreign_'s: a ret of a frame
  // made elsewhere (by the code before it last left, by the engine before
  // a tier switch, by the reference loop near the stack's limit) arrives
  // there and reads its links. Every way out drops the return addresses.
  // A frame takes at least one cell above its caller's (calls_ holds only
  // then), so the frame check bounds how many there are.
  bool calls_ = false;

  // A cell whose write waits, with where its value is.
  using WAITING_WRITE = std::pair<int, SLOT>;
  struct STUB {
    Label at;
    int p, pos;
    Leave why;
    int undo;
    std::vector<WAITING_WRITE> writes;  // made first
  };
  std::vector<std::unique_ptr<STUB> > stubs_;

  // A way out of the code: p, t = b + pos cells, and why; undo given back
  // to the count first.
  Label& stub(int p, int pos, Leave why, int undo = 0) {
    stubs_.push_back(std::make_unique<STUB>(STUB{Label(), p, pos, why, undo, {}}));
    return stubs_.back()->at;
  }

  // The way a jpc jumps, out of the line of the code that falls through:
  // the cell writes that wait where it jumps, the count changed by what the
  // jump skips, then on to a, where t = b + pos cells.
  struct DETOUR {
    Label at;
    int change, a, pos;
    std::vector<WAITING_WRITE> writes;
    // Writes a covers: made only should the count send the run out at a.
    std::vector<WAITING_WRITE> covered;
  };
  std::vector<std::unique_ptr<DETOUR> > detours_;
  // The writes that the links of the cal being made cover (covered_by_links).
  std::vector<WAITING_WRITE> linked_;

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
    s.dirty = false;
    if (s.kind == REG) {
      mov(cell(pos), r16(s.reg));
    } else if (s.kind == VAR) {
      const SLOT from = s;
      const int r = take();
      movzx(r32(r), word[r64(from.reg) + from.c]);
      mov(cell(pos), r16(r));
      release(r);
    } else {
      mov(cell(pos), s.c);
    }
  }
  void write_back() {
    for (int pos : dirty_) write(pos);
    dirty_.clear();
  }
  // The writes that wait, each cell once, for code made out of line.
  std::vector<WAITING_WRITE> waiting() {
    std::vector<WAITING_WRITE> writes;
    for (int w : dirty_) {
      const SLOT& slot = at(w);
      const bool listed = std::any_of(writes.begin(), writes.end(),
                                      [&](const auto& write) { return write.first == w; });
      if (slot.dirty && !listed) writes.emplace_back(w, slot);
    }
    return writes;
  }
  // Out of line, where no register is needed after: a variable's value
  // goes through eax, once every register's value is written.
  void make(const std::vector<WAITING_WRITE>& writes) {
    for (const auto& [pos, slot] : writes) {
      if (slot.kind == REG) {
        mov(cell(pos), r16(slot.reg));
      } else if (slot.kind == CONST) {
        mov(cell(pos), slot.c);
      }
    }
    for (const auto& [pos, slot] : writes) {
      if (slot.kind != VAR) continue;
      movzx(eax, word[r64(slot.reg) + slot.c]);
      mov(cell(pos), ax);
    }
  }
  // The cells whose writes wait, each once.
  std::vector<int> pending() {
    std::vector<int> cells;
    for (int w : dirty_) {
      if (at(w).dirty && std::find(cells.begin(), cells.end(), w) == cells.end())
        cells.push_back(w);
    }
    return cells;
  }
  // Where control arrives at p from the index before: the writes that wait
  // are made, but for those of cells that every way on from p writes again
  // before they can be seen.
  void settle(int p) {
    for (int w : pending()) {
      if (plan_.covered(p, w)) {
        at(w).dirty = false;
      } else {
        write(w);
      }
    }
    dirty_.clear();
  }
  // Splits the writes that wait: those of cells that p covers are left
  // waiting and returned, the others made.
  std::vector<WAITING_WRITE> covered_at(int p) {
    for (int w : pending()) {
      if (!plan_.covered(p, w)) write(w);
    }
    std::vector<WAITING_WRITE> left = waiting();
    for (const auto& [w, slot] : left) at(w).dirty = false;
    dirty_.clear();
    return left;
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
    } else if (s.kind == VAR) {
      movsx(r32(r), word[r64(s.reg) + s.c]);
    } else {
      movsx(r32(r), cell(pos));
    }
    give(pos, r);
    at(pos).dirty = s.dirty;  // still on the list
    return r;
  }

  // The value at pos whole in its register, where it is in one.
  void proper(int pos) {
    SLOT& s = at(pos);
    if (s.kind == REG && s.raw) {
      movsx(r32(s.reg), r16(s.reg));
      s.raw = false;
    }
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
  // The variable (l, a) at code index k is one of the main program's,
  // reached from a procedure.
  bool global(int k, int l, int a) const {
    const int level = levels_[static_cast<std::size_t>(k)];
    const INSTRUCTION& main_ing = code_[static_cast<std::size_t>(code_[0].a)];
    return level > 0 && l == level && main_ing.f == ing && a >= 0 && a < main_ing.a;
  }
  // The variable (l, a) at code index k has a cell that only a sto writes,
  // c bytes from the register base: one of the main program's reached from
  // a procedure, or one of the body's own.
  bool fixed(int k, int l, int a, int& base, int& c) const {
    const int frame = plan_.frame[static_cast<std::size_t>(k)];
    if (global(k, l, a)) {
      base = 3;  // rbx
      c = static_cast<int>(cells(MAIN_BASE + a));
      return true;
    }
    if (l != 0 || a < FRAME_LINKS || a >= frame ||
        plan_.off[static_cast<std::size_t>(k)] + 1 < frame)
      return false;
    base = 12;  // r12
    c = static_cast<int>(cells(a));
    return true;
  }
  void done_variable() {
    if (walk_ != FREE) release(walk_);
    walk_ = FREE;
  }

  // The jmp or cal at k, to a with t = b + pos cells at k: a's straight run
  // off the count, which leaves before k executes when it goes below 0 (a
  // jump to 0, which counts nothing, leaves only while a signal waits).
  void count_jump(int k, int a, int pos) {
    const int n = plan_.arriving(a);
    if (n == 0) {
      test(r15, r15);
    } else {
      sub(r15, n);
    }
    js(stub(k, pos, COUNT, n), T_NEAR);
  }
  // Before the label of the jmp at k, where the loop around comes back to
  // it: the writes that wait whose cells the jump's target covers are made
  // only on its way out, in a copy of the jmp of its own.
  void leave_covered(int k) {
    const int a = code_[static_cast<std::size_t>(k)].a,
              pos = plan_.off[static_cast<std::size_t>(k)];
    std::vector<WAITING_WRITE> covered = covered_at(a);
    if (covered.empty()) return;
    if (const int n = plan_.arriving(a); n != 0) {
      sub(r15, n);
      jns(labels_[static_cast<std::size_t>(a)], T_NEAR);
      jmp(stub(k, pos, COUNT, n), T_NEAR);
      stubs_.back()->writes = std::move(covered);
    } else {
      count_jump(k, a, pos);
      stubs_.back()->writes = std::move(covered);
      jump_to(a, pos);
    }
  }
  // At the sto at k of the value at pos (in register r, or a constant),
  // before the variable is written: the writes that wait and can wait on
  // past it, in no register that its text uses (eax, ecx, edx, esi), are
  // returned; the others are made. The stored value's own cell is then
  // the variable's copy. Those that k + 1 covers are made only on the way
  // out for a full buffer (dirty false); the others wait on in no register,
  // as constants or variables' copies, should the loop come back at k + 1.
  std::vector<WAITING_WRITE> waiting_past(int k, const INSTRUCTION& i, int pos, int r) {
    int base = -1, disp = 0;  // where the variable is, when fixed
    if (global(k, i.l, i.a)) {
      base = 3;  // rbx
      disp = static_cast<int>(cells(MAIN_BASE + i.a));
    } else if (i.l == 0 && levels_[static_cast<std::size_t>(k)] >= 0) {
      base = 12;  // r12
      disp = static_cast<int>(cells(i.a));
    }
    auto may_wait = [&](int w, const SLOT& slot) {
      if (base < 0 || (base == 12 && w == i.a)) return false;  // may be the variable's cell
      if (slot.kind == VAR) return slot.reg != base || slot.c != disp;
      if (slot.kind == REG && w != pos)
        return slot.reg != 0 && slot.reg != 1 && slot.reg != 2 && slot.reg != 6 && slot.reg != r;
      return true;
    };
    for (int w : pending()) {
      if (!may_wait(w, at(w))) write(w);
    }
    std::vector<WAITING_WRITE> kept = waiting();
    dirty_.clear();
    for (auto& [w, slot] : kept) {
      at(w).dirty = false;
      slot.dirty = !plan_.covered(k + 1, w);
      // A register's value cannot wait past the sto; the stored value's
      // copy in its variable waits on only for the jmp after it, which makes
      // it on its way out alone, where it jumps to covers it (else it would
      // cost a load more).
      if (slot.kind != REG) continue;
      if (w == pos && (!slot.dirty || jump_covers(k + 1, w) || links_cover(k + 1, w))) {
        slot = SLOT{VAR, base, disp, slot.dirty};
      } else if (slot.dirty) {
        mov(cell(w), r16(slot.reg));
        slot.kind = MEM;
      }
    }
    std::erase_if(kept, [](const WAITING_WRITE& write) { return write.second.kind == MEM; });
    return kept;
  }
  // Before the label of the cal at k, where control arrives only from the
  // index before and from the loop around after a way out of its own or of
  // a sto just before: the writes that wait of constants and variables'
  // copies in the cells its links write are returned, to be made only on
  // the cal's ways out before the links (made again there after the loop
  // comes back, they write what the cells already hold); the others are
  // made.
  std::vector<WAITING_WRITE> covered_by_links(int k) {
    for (int w : pending()) {
      const SLOT& slot = at(w);
      if (!links_cover(k, w) || (slot.kind != CONST && slot.kind != VAR)) write(w);
    }
    std::vector<WAITING_WRITE> linked = waiting();
    dirty_.clear();
    return linked;
  }
  // The index p holds a cal whose links write the cell at pos, reached
  // only from the index before (see covered_by_links).
  bool links_cover(int p, int pos) const {
    if (p >= static_cast<int>(code_.size()) || code_[static_cast<std::size_t>(p)].f != cal ||
        plan_.arrival[static_cast<std::size_t>(p)])
      return false;
    const int top = plan_.off[static_cast<std::size_t>(p)];
    return pos >= top + 1 && pos <= top + 3;
  }
  // The index p holds a jmp whose target covers the cell at pos.
  bool jump_covers(int p, int pos) const {
    return p < static_cast<int>(code_.size()) && code_[static_cast<std::size_t>(p)].f == pl0::jmp &&
           plan_.covered(code_[static_cast<std::size_t>(p)].a, pos);
  }
  void jump_to(int a, int pos) {
    if (a == 0) {
      jmp(stub(0, pos, REENTER), T_NEAR);
    } else {
      jmp(labels_[static_cast<std::size_t>(a)], T_NEAR);
    }
  }
  // Where the jpc at k jumps to, to a with t = b + pos cells there: a's
  // label, or the detour that makes the cell writes still waiting and
  // counts what the jump skips. The way that falls through keeps them
  // waiting: the next expression mostly covers them.
  Label& jpc_target(int k, int a, int pos) {
    const int change = plan_.straight_at(k + 1) - plan_.arriving(a);
    std::vector<WAITING_WRITE> writes, covered;
    for (const auto& write : waiting())
      (plan_.covered(a, write.first) ? covered : writes).push_back(write);
    if (change == 0 && writes.empty()) {
      return a == 0 ? stub(0, pos, REENTER) : labels_[static_cast<std::size_t>(a)];
    }
    detours_.push_back(std::make_unique<DETOUR>(
        DETOUR{Label(), change, a, pos, std::move(writes), std::move(covered)}));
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

  // The cal at k makes its return addresses and a ret follows it.
  bool tail_call(int k) const {
    const int n = static_cast<int>(code_.size());
    return calls_ && k >= 0 && k + 1 < n && code_[static_cast<std::size_t>(k)].f == cal &&
           code_[static_cast<std::size_t>(k) + 1].f == pl0::ret &&
           plan_.off[static_cast<std::size_t>(k)] != UNPLANNED &&
           plan_.off[static_cast<std::size_t>(k) + 1] != UNPLANNED;
  }
  // ret: b from the dynamic link, p in rcx from the return address, t in
  // rdx.
  void links_out() {
    lea(rdx, ptr[r12 - 2]);        // t = b - 1
    movsx(ecx, word[r12 + 4]);     // p: the return address
    movsx(r13, word[r12 + 2]);     // the dynamic link
    lea(r12, ptr[rbx + r13 * 2]);  // b
  }
  // On from links_out to p where the count holds and p is planned with
  // this t; else the loop around goes on at p.
  void checked_return() {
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
  }
  // Where a ret arrives that no cal made here pushed a return address for.
  void foreign_return() {
    links_out();
    checked_return();
    jmp(dispatch_, T_NEAR);  // foreign_'s return address pushed again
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
  mov(rbp, rdi);
  mov(rbx, ptr[rbp + offsetof(CONTEXT, s)]);
  mov(r12, ptr[rbp + offsetof(CONTEXT, b)]);
  mov(r14, ptr[rbp + offsetof(CONTEXT, out)]);
  mov(r15, ptr[rbp + offsetof(CONTEXT, left)]);
  mov(r13, r12);
  sub(r13, rbx);
  sar(r13, 1);
  mov(ptr[rbp + offsetof(CONTEXT, stack)], rsp);
  mov(ecx, dword[rbp + offsetof(CONTEXT, p)]);
  // On to code index rcx, with foreign_ as the return address below every
  // cal's (see calls_).
  L(dispatch_);
  call(enter_);
  L(foreign_);
  foreign_return();
  L(enter_);
  lea(rsi, ptr[rip + table_]);
  jmp(ptr[rsi + rcx * 8]);

  const int n = static_cast<int>(code_.size());
  calls_ = plan_.links;
  for (int k = 0; k < n; ++k) {
    const INSTRUCTION& i = code_[k];
    if (i.f == cal && plan_.off[k] != UNPLANNED && plan_.off[k] < 0) calls_ = false;
    if (i.f == cal && plan_.off[k] != UNPLANNED && k + 1 < n && i.a > 0 && i.a < n &&
        plan_.off[static_cast<std::size_t>(k) + 1] != UNPLANNED) {
      const INSTRUCTION& to = code_[static_cast<std::size_t>(i.a)];
      const bool opening = to.f == pl0::jmp && to.a > 0 && to.a < n;  // on to the body
      returns_[static_cast<std::size_t>(opening ? to.a : i.a)].push_back(k + 1);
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
      if (code_[k].f == pl0::jmp) {
        leave_covered(k);
        reset();
      } else if (code_[k].f == cal && !plan_.arrival[k]) {
        linked_ = covered_by_links(k);
        reset();
      } else if (!plan_.arrival[k] && code_[k - 1].f == opr &&
                 (code_[k - 1].a == opr_div || code_[k - 1].a == opr_mod) &&
                 plan_.off[k - 1] != UNPLANNED) {
        for (std::size_t c = 0; c < used_; ++c) {
          if (slot_[c].kind == REG) {
            reloads_[static_cast<std::size_t>(k)].emplace_back(static_cast<int>(c) - 1,
                                                               slot_[c].reg);
          }
        }
        resumes_.push_back(k);
      } else if (!plan_.arrival[k] && code_[k - 1].f == sto && plan_.off[k - 1] != UNPLANNED) {
        // after a sto: what waits is in no register, and a way out made it
      } else {
        settle(k);
        reset();
      }
    }
    L(labels_[static_cast<std::size_t>(k)]);
    instruction(k);
  }

  // ret: p and the t it leaves, checked against the plan of p
  L(ret_out_);
  mov(dword[rbp + offsetof(CONTEXT, p)], ecx);
  mov(ptr[rbp + offsetof(CONTEXT, t)], rdx);
  mov(eax, REENTER);
  L(leave_);  // the return addresses of the cals made here are dropped
  mov(rsp, ptr[rbp + offsetof(CONTEXT, stack)]);
  mov(ptr[rbp + offsetof(CONTEXT, b)], r12);
  mov(ptr[rbp + offsetof(CONTEXT, out)], r14);
  mov(ptr[rbp + offsetof(CONTEXT, left)], r15);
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
    make(d->writes);
    if (d->change != 0) add(r15, d->change);
    if (d->change < 0 && d->a != 0) {  // on while the count holds
      jns(labels_[static_cast<std::size_t>(d->a)], T_NEAR);
      jmp(stub(d->a, d->pos, REENTER), T_NEAR);
      stubs_.back()->writes = d->covered;
      continue;
    }
    if (d->change < 0) js(stub(d->a, d->pos, REENTER), T_NEAR);
    jump_to(d->a, d->pos);
  }
  for (int k : resumes_) {
    L(resume_[static_cast<std::size_t>(k)]);
    for (const auto& [pos, reg] : reloads_[static_cast<std::size_t>(k)]) movsx(r32(reg), cell(pos));
    jmp(labels_[static_cast<std::size_t>(k)], T_NEAR);
  }
  for (const auto& s : stubs_) {
    L(s->at);
    make(s->writes);
    if (s->undo != 0) add(r15, s->undo);
    mov(dword[rbp + offsetof(CONTEXT, p)], s->p);
    lea(rax, ptr[r12 + cells(s->pos)]);
    mov(ptr[rbp + offsetof(CONTEXT, t)], rax);
    mov(eax, s->why);
    jmp(leave_, T_NEAR);
  }

  align(8);
  L(table_);
  for (int k = 0; k < n; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    const bool resumes = std::find(resumes_.begin(), resumes_.end(), k) != resumes_.end();
    putL(!plan_.entry[at] || plan_.off[at] == UNPLANNED ? no_entry_
         : resumes                                      ? resume_[at]
                                                        : labels_[at]);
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
  for (int k = 0; k + 1 < n; ++k) {  // where the cals just before a ret come back to
    if (tail_call(k)) {
      L(back_at_[static_cast<std::size_t>(k)]);
      putL(back_[static_cast<std::size_t>(k)]);
    }
  }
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
      if (int base = 0, disp = 0; fixed(k, l, a, base, disp)) {  // read where it is used
        forget(pos + 1);
        at(pos + 1) = SLOT{VAR, base, disp};
        mark_dirty(pos + 1);
        break;
      }
      if (global(k, l, a)) {
        // below every frame of a procedure: no waiting write is there
      } else if (l != 0) {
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
      if (at(pos).kind == VAR) value(pos);
      proper(pos);  // its text
      SLOT s = at(pos);
      int r = s.kind == CONST ? FREE : value(pos);
      if (r != FREE) owner_[r] = HELD;
      Xbyak::Address v = variable(k, i.l, i.a);
      std::vector<WAITING_WRITE> kept = waiting_past(k, i, pos, r);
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
      cmp(r14, ptr[rbp + offsetof(CONTEXT, out_limit)]);
      jae(stub(k + 1, pos - 1, FLUSH), T_NEAR);
      stubs_.back()->writes = kept;
      reset();
      for (const auto& [w, slot] : kept) {
        if (!slot.dirty) continue;
        at(w) = slot;
        mark_dirty(w);
      }
      break;
    }
    case opr: binary(k, i.a, pos); break;
    case cal: {
      write_back();
      reset();
      // The three links, and the callee's frame as its ing checks it: the
      // cal goes past that check (a frame that does not fit is handed over
      // here, and the reference loop makes it as it would there).
      // (A cal of a block's opening jmp goes to the jmp, which counts its
      // step, and the ing checks the frame.)
      const INSTRUCTION& callee = code_[static_cast<std::size_t>(i.a)];
      const int room = TOP - depth_ - callee.a;
      const bool past = room >= 0 && callee.f == ing;
      cmp(r13, (past ? std::min(TOP - 3, room) : TOP - 3) - pos);
      jg(stub(k, pos, HAND_OVER), T_NEAR);
      stubs_.back()->writes = linked_;
      count_jump(k, i.a, pos);
      stubs_.back()->writes = std::move(linked_);
      linked_.clear();
      if (i.l <= 0) {
        mov(word[r12 + cells(pos + 1)], r13w);
      } else {
        movsx(rcx, word[r12]);
        for (int j = 1; j < i.l; ++j) movsx(rcx, word[rbx + rcx * 2]);
        mov(word[r12 + cells(pos + 1)], cx);
      }
      mov(word[r12 + cells(pos + 2)], r13w);
      mov(word[r12 + cells(pos + 3)], k + 1);
      add(r12, static_cast<std::uint32_t>(cells(pos + 1)));
      add(r13, pos + 1);
      Label& to = (past ? past_ing_ : labels_)[static_cast<std::size_t>(i.a)];
      if (!calls_) {
        jmp(to, T_NEAR);
        break;
      }
      call(to);
      L(back_[static_cast<std::size_t>(k)]);
      // back from the frame this cal made: b is the caller's again
      sub(r12, static_cast<std::uint32_t>(cells(pos + 1)));
      sub(r13, pos + 1);
      const bool planned = k + 1 < static_cast<int>(code_.size()) &&
                           plan_.off[static_cast<std::size_t>(k) + 1] == pos;
      if (const int r = plan_.arriving(k + 1); r != 0) {
        sub(r15, r);
        js(stub(k + 1, pos, REENTER), T_NEAR);
      }
      if (!planned) jmp(stub(k + 1, pos, REENTER), T_NEAR);  // the loop goes on there
      break;
    }
    case pl0::ret:
      write_back();
      reset();
      if (k > 0 && tail_call(k - 1)) {
        // Just after a cal: a ret that most often goes back to that cal,
        // in a recursion deeper than the processor's own stack of return
        // addresses, is a comparison with it, which it predicts better.
        pop(rcx);
        cmp(rcx, ptr[rip + back_at_[static_cast<std::size_t>(k) - 1]]);
        je(back_[static_cast<std::size_t>(k) - 1], T_NEAR);
        jmp(rcx);
        break;
      }
      if (calls_) {  // to the cal that made the frame, or to foreign_
        ret();
        break;
      }
      links_out();
      if (const auto& to = returns_[static_cast<std::size_t>(body_)];
          to.size() <= RETURNS_COMPARED) {
        for (int r : to) {  // each place the body returns to, with its t - b
          Label next;
          cmp(ecx, r);
          jne(next);
          const int n = plan_.arriving(r);
          if (plan_.links && n != 0) {  // the frame is the one its cal left: t - b as planned
            sub(r15, n);
            jns(labels_[static_cast<std::size_t>(r)], T_NEAR);
            jmp(ret_out_, T_NEAR);
          } else if (plan_.links) {
            jmp(labels_[static_cast<std::size_t>(r)], T_NEAR);
          } else {
            if (n != 0) {
              sub(r15, n);
              js(ret_out_, T_NEAR);
            }
            lea(rax, ptr[r12 + cells(plan_.off[static_cast<std::size_t>(r)])]);
            cmp(rax, rdx);
            je(labels_[static_cast<std::size_t>(r)], T_NEAR);
            jmp(ret_out_, T_NEAR);
          }
          L(next);
        }
      }
      checked_return();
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
        cmp(r13, top_limit + 1);
        jg(stub(k, pos, HAND_OVER), T_NEAR);
      }
      L(past_ing_[static_cast<std::size_t>(k)]);
      break;
    }
    case pl0::jmp:
      write_back();
      if (const int n = plan_.arriving(i.a); n != 0) {  // on while the count holds
        sub(r15, n);
        jns(labels_[static_cast<std::size_t>(i.a)], T_NEAR);
        jmp(stub(k, pos, COUNT, n), T_NEAR);
      } else {
        count_jump(k, i.a, pos);
        jump_to(i.a, pos);
      }
      break;
    case jpc: {  // the popped cell and the others wait on the way that falls through
      if (at(pos).kind == VAR) value(pos);
      proper(pos);
      const SLOT s = at(pos);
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
    if (a == opr_odd) proper(pos);
    int r = value(pos);
    if (a == opr_neg) {
      neg(r32(r));
      at(pos).raw = true;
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
  const bool relation = is_relation(a);
  const bool jumps = relation && k + 1 < static_cast<int>(code_.size()) && code_[k + 1].f == jpc &&
                     !plan_.entry[k + 1];
  // A variable's value is read from its cell where the operation takes it
  // (as 16 bits: + and - need no more, and a relation of two values of 16
  // bits is one of their low halves); loaded where a division needs it, as
  // the left operand (but for a variable tested against a constant), and
  // for a product (a 16-bit multiplication from memory made nested 7 %
  // slower on the machine measured, for fewer instructions).
  const bool in_place = jumps && at(left).kind == VAR && at(right).kind == CONST;
  // by a positive constant: its low 16 bits are all the left operand needs
  const bool by_positive =
      (a == opr_div || a == opr_mod) && at(right).kind == CONST && at(right).c > 0;
  const bool from_cell = by_positive && at(left).kind == VAR;  // divided where it is
  if (at(left).kind == VAR && !in_place && !from_cell) value(left);
  if (at(right).kind == VAR && (a == opr_div || a == opr_mod || a == opr_mul)) value(right);
  // the whole operands count (a division makes them whole where it needs them)
  if (a != opr_add && a != opr_sub && a != opr_mul && a != opr_div && a != opr_mod) {
    proper(left);
    proper(right);
  }
  const SLOT y = at(right);
  const bool by_const = y.kind == CONST;

  if ((a == opr_div || a == opr_mod) && !(by_const && y.c > 0)) {
    // idiv: the left operand into eax, edx taken, the divisor elsewhere,
    // from their registers where they are (a cell just written is not read
    // back). The writes that wait are made only on the way out for a
    // divisor 0, where the stack must be as it is here; the divisor's own
    // waits on in its register.
    const SLOT x = at(left);
    int d = y.kind == REG && y.reg != 0 && y.reg != 2 ? y.reg : FREE;
    if (d == FREE) d = x.kind == REG && x.reg == 1 ? 6 : 1;
    for (int r : {0, 2, d}) {  // other copies out of the registers idiv uses
      if (owner_[r] >= 0 && owner_[r] - 1 != left && owner_[r] - 1 != right) forget_register(r);
    }
    if (y.kind == REG) {
      if (y.reg != d || y.raw) movsx(r32(d), r16(y.reg));
      if (y.reg != d) {
        owner_[y.reg] = FREE;
        at(right).reg = d;
      }
      at(right).raw = false;
      owner_[d] = right + 1;
    } else if (y.kind == CONST) {
      mov(r32(d), y.c);
    } else {
      movsx(r32(d), cell(right));
    }
    if (x.kind == REG) {
      if (x.reg != 0 || x.raw) movsx(eax, r16(x.reg));
    } else if (x.kind == CONST) {
      mov(eax, x.c);
    } else {
      movsx(eax, cell(left));
    }
    test(r32(d), r32(d));
    Label& by_zero = stub(k + 1, left, BY_ZERO);
    stubs_.back()->writes = waiting();
    jz(by_zero, T_NEAR);
    cdq();
    idiv(r32(d));
    if (y.kind != REG) release(d);
    const int r = a == opr_div ? 0 : 2;
    movsx(r32(r), r16(r));
    give(left, r);
    mark_dirty(left);
    return;
  }

  const bool by_var = y.kind == VAR;
  if (in_place) {
    const SLOT v = at(left);
    cmp(word[r64(v.reg) + v.c], y.c);
  }
  int x = in_place || from_cell ? FREE : value(left);
  if (x != FREE) owner_[x] = HELD;
  int yr = by_const || by_var ? FREE : value(right);
  if (yr != FREE) owner_[yr] = HELD;
  const Reg32 rx = r32(x == FREE ? 0 : x);
  const Reg16 rx16 = r16(x == FREE ? 0 : x);
  const Xbyak::Address ym = word[r64(by_var ? y.reg : 0) + (by_var ? y.c : 0)];
  auto operand = [&](auto&& with_reg, auto&& with_imm, auto&& with_cell) {
    if (by_const) {
      with_imm(y.c);
    } else if (by_var) {
      with_cell(ym);
    } else {
      with_reg(r32(yr));
    }
  };
  using Cell = const Xbyak::Address&;
  switch (in_place ? 0 : a) {
    case 0: break;  // compared in place
    case opr_add:
      operand([&](Reg32 r) { add(rx, r); }, [&](int c) { add(rx, c); },
              [&](Cell m) { add(rx16, m); });
      break;
    case opr_sub:
      operand([&](Reg32 r) { sub(rx, r); }, [&](int c) { sub(rx, c); },
              [&](Cell m) { sub(rx16, m); });
      break;
    case opr_mul:  // (its variable loaded above)
      operand([&](Reg32 r) { imul(rx, r); }, [&](int c) { imul(rx, rx, c); }, [](Cell) {});
      break;
    case opr_div:
    case opr_mod: {
      // By a positive constant: its reciprocal, as divide_positive, from
      // the value's low 16 bits. The product has the value's sign (the
      // reciprocal is positive, and the product is never 0 for a value
      // that is not), which is the 1 added to the floor for a value below
      // 0. The quotient, whole, has the register it is in; the remainder
      // is the value less the quotient's multiple, right in its low 16 bits.
      int w = take(), v = take();
      const SLOT from = at(left);
      if (from_cell) {
        movsx(r64(w), word[r64(from.reg) + from.c]);
      } else {
        movsx(r64(w), r16(x));
      }
      if (const std::int64_t m = reciprocal(y.c); m <= INT32_MAX) {
        imul(r64(w), r64(w), static_cast<int>(m));
      } else {
        mov(r64(v), m);
        imul(r64(w), r64(v));
      }
      mov(r64(v), r64(w));
      shr(r64(v), 63);
      sar(r64(w), 32);
      add(r32(w), r32(v));
      release(v);
      if (a == opr_div) {
        if (x != FREE) owner_[x] = FREE;
        x = w;
      } else if (from_cell) {  // the value less the quotient's multiple
        imul(r32(w), r32(w), -y.c);
        add(r16(w), word[r64(from.reg) + from.c]);
        x = w;
      } else {
        imul(r32(w), r32(w), y.c);
        sub(rx, r32(w));
        release(w);
      }
      break;
    }
    default:
      operand([&](Reg32 r) { cmp(rx, r); }, [&](int c) { cmp(rx, c); },
              [&](Cell m) { cmp(rx16, m); });
      break;
  }
  if (jumps) {
    // The jpc that follows, on the flags: the result's write waits, 0 on
    // the way it jumps and 1 on the way that falls through.
    if (at(right).dirty) {  // its write waits, with its copy
      if (yr != FREE) owner_[yr] = right + 1;
    } else {
      if (yr != FREE) release(yr);
      forget(right);
    }
    if (x != FREE) owner_[x] = left + 1;
    forget(left);
    at(left) = SLOT{CONST, 0, 0};
    mark_dirty(left);
    Label& target = jpc_target(k + 1, code_[k + 1].a, left - 1);
    switch (a) {
      case opr_eql: jne(target, T_NEAR); break;
      case opr_neq: je(target, T_NEAR); break;
      case opr_lss: jge(target, T_NEAR); break;
      case opr_geq: jl(target, T_NEAR); break;
      case opr_gtr: jle(target, T_NEAR); break;
      default: jg(target, T_NEAR); break;
    }
    at(left).c = 1;
    skip_ = true;
    return;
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
  } else if ((a == opr_div || a == opr_mod) && !by_positive) {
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
  at(left).raw = !relation && a != opr_div && !(a == opr_mod && !by_positive);
  mark_dirty(left);
}

// The code's cal and ret pair up as x86's call and ret only within one
// entry: every way out drops the return addresses pushed since. Where the
// kernel keeps a shadow stack for the process, that is a fault, so the
// engine runs instead.
bool shadow_stack_on() {
#if defined(__linux__) && defined(SYS_arch_prctl)
  constexpr int ARCH_SHSTK_STATUS = 0x5005;
  constexpr unsigned long ARCH_SHSTK_SHSTK = 1;
  unsigned long features = 0;
  return syscall(SYS_arch_prctl, ARCH_SHSTK_STATUS, &features) == 0 &&
         (features & ARCH_SHSTK_SHSTK) != 0;
#else
  return false;
#endif
}

}  // namespace

bool native_code(const CODESTORE& store) {
  const std::span<const INSTRUCTION> code{store.code, static_cast<std::size_t>(store.cx)};
  const PLAN plan = plan_of(code);
  if (!plan.ok || shadow_stack_on()) return false;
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
  if (!plan.ok || shadow_stack_on()) return engine();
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
            m.p,
            nullptr};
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
  // While a signal waits the code runs with the count WAITING lower, so
  // that the next jmp or cal leaves, and the run stops there.
  auto enter = [&] {
    const std::int64_t waiting = *interrupt != 0 ? WAITING : 0;
    c.left += waiting;
    const Leave why = native->enter(c);
    c.left -= waiting;
    return why;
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
    if (const FCT f = code[static_cast<std::size_t>(p)].f;
        (f == pl0::jmp || f == cal) && *interrupt != 0) {
      save();  // at the jmp or cal p, fetched and not executed
      ++m.p;
      signalled();
    }
    switch (enter()) {
      case REENTER:
        if (c.p == 0) {  // the main program returned
          save(true);
          return Exit::finished;
        }
        break;
      case COUNT:  // at the jmp or cal p, not executed: the count is short, or a signal waits
        if (const int n = plan.arriving(code[static_cast<std::size_t>(c.p)].a); c.left < n) {
          save();
          if (!next_window(plan.straight_at(c.p) + n)) return reference(-1);  // the last steps
          load();
        }
        break;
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
      case BY_ZERO:  // the division not yet counted, should the error stop the run
        save();
        --m.steps;
        errors.error(31);
        c.out = con.values_begin();
        break;
    }
  }
}

Exit RUN::tiered() {
  hot_at = m.steps + std::min<std::uint64_t>(opt.hot_steps, stop_at - m.steps);
  const Exit e = engine();
  hot_at = UINT64_MAX;
  return e == Exit::hot ? native() : e;
}

#endif

}  // namespace pl0

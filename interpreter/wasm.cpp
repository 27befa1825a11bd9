// interpreter/wasm.cpp: writes the WebAssembly module of a code store
// (interpreter/wasm.h).
//
// As in the native code, the shape of the code (compiler/shape.h) gives
// t - b at every code index, so every cell is addressed from b alone and t
// exists only on the ways out. The code is cut into segments, each from a
// place where control may arrive to the next one; one loop dispatches on
// the code index through a br_table to the segment there, and every jump
// sets the index and goes round that loop. Within a segment each cell's
// value is kept in a local of its own, and its write waits there until a
// later write to the same cell covers it or until anyone can look at the
// stack (a jump, a call, a return, an ing, a sto, a variable reached by its
// links, a way out, the way out of a division by 0 alone), so that the
// stack, stale cells included, is the reference loop's wherever it can be
// seen.
// A jump forward goes straight to its segment, out of the blocks between.
//
// Steps are counted as the engine and the native code count them
// (interpreter/loops.h): a jmp and a cal take the straight run of their
// target off the count, a ret that of the index it returns to, and a jpc
// that jumps what it skips, less its target's run; a count below 0 leaves
// at the index where control arrives.
#include "interpreter/wasm.h"

#include <algorithm>
#include <cstddef>

#include "base/console.h"
#include "compiler/shape.h"
#include "interpreter/loops.h"

namespace pl0 {

namespace {

constexpr int UNPLANNED = SHAPE::UNKNOWN;
// Beyond this many cells above b a frame is not planned.
constexpr int PLANNED_CELLS = 1024;

// The opcodes written, by their names in the WebAssembly text format.
enum : std::uint8_t {
  BLOCK = 0x02,
  LOOP = 0x03,
  IF = 0x04,
  END = 0x0b,
  BR = 0x0c,
  BR_IF = 0x0d,
  BR_TABLE = 0x0e,
  RETURN = 0x0f,
  CALL = 0x10,
  LOCAL_GET = 0x20,
  LOCAL_SET = 0x21,
  LOCAL_TEE = 0x22,
  I32_LOAD = 0x28,
  I32_LOAD16_S = 0x2e,
  I32_LOAD16_U = 0x2f,
  I32_STORE = 0x36,
  I32_STORE8 = 0x3a,
  I32_STORE16 = 0x3b,
  I32_CONST = 0x41,
  I32_EQZ = 0x45,
  I32_EQ = 0x46,
  I32_NE = 0x47,
  I32_LT_S = 0x48,
  I32_GT_S = 0x4a,
  I32_GT_U = 0x4b,
  I32_LE_S = 0x4c,
  I32_GE_S = 0x4e,
  I32_GE_U = 0x4f,
  I32_LT_U = 0x49,
  I32_ADD = 0x6a,
  I32_SUB = 0x6b,
  I32_MUL = 0x6c,
  I32_DIV_S = 0x6d,
  I32_DIV_U = 0x6e,
  I32_REM_S = 0x6f,
  I32_REM_U = 0x70,
  I32_OR = 0x72,
  I32_SHL = 0x74,
  I32_SHR_S = 0x75,
  I32_SHR_U = 0x76,
  I32_EXTEND16_S = 0xc1,
};
constexpr std::uint8_t VOID = 0x40, TYPE_I32 = 0x7f, TYPE_FUNC = 0x60;

struct BYTES {
  std::vector<std::uint8_t> b;
  void op(std::uint8_t x) { b.push_back(x); }
  void u(std::uint32_t v) {
    do {
      std::uint8_t byte = v & 0x7f;
      v >>= 7;
      if (v != 0) byte |= 0x80;
      b.push_back(byte);
    } while (v != 0);
  }
  void s(std::int32_t v) {
    for (;;) {
      std::uint8_t byte = static_cast<std::uint8_t>(v & 0x7f);
      v >>= 7;  // arithmetic
      if ((v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40))) {
        b.push_back(byte);
        return;
      }
      b.push_back(byte | 0x80);
    }
  }
  void name(const char* text) {
    const std::size_t n = std::char_traits<char>::length(text);
    u(static_cast<std::uint32_t>(n));
    b.insert(b.end(), text, text + n);
  }
  // A section or a body: its size, then its bytes.
  void sized(const BYTES& inner) {
    u(static_cast<std::uint32_t>(inner.b.size()));
    b.insert(b.end(), inner.b.begin(), inner.b.end());
  }
  void section(std::uint8_t id, const BYTES& inner) {
    op(id);
    sized(inner);
  }
  // Loads and stores: an alignment hint and an offset.
  void memory(std::uint8_t code, std::uint32_t align, std::uint32_t offset) {
    op(code);
    u(align);
    u(offset);
  }
  void get(std::uint32_t local) {
    op(LOCAL_GET);
    u(local);
  }
  void set(std::uint32_t local) {
    op(LOCAL_SET);
    u(local);
  }
  void tee(std::uint32_t local) {
    op(LOCAL_TEE);
    u(local);
  }
  void constant(std::int32_t v) {
    op(I32_CONST);
    s(v);
  }
};

// The locals of run: its parameter, the machine's registers, scratch, then
// one for each cell from b - 1 up.
enum : std::uint32_t {
  CTX,
  S,      // the address of cell 0
  B,      // the address of the frame's first cell
  LEFT,   // the count of steps
  OUT,    // where the next stored value's text goes
  LIMIT,  // the output buffer's limit
  SIGNAL_FLAG,
  PC,  // the code index to go to, or where the module left
  XT,  // t - b where the module leaves
  WHY,
  LINK,  // scratch: a ret's dynamic link, b's cell on the way out
  STRAIGHTS,
  OFFSETS,
  CELL0,  // the cell b - 1
};

// The second function, put(v, at): the text of v and its line end at at,
// as "%d\n"; returns the address after them. Two digits at a time, as
// Console::put_value writes them, each quotient by a multiplication.
BYTES put_body() {
  enum : std::uint32_t { V, AT, H, R, Q };
  BYTES f;
  f.u(1);
  f.u(3);
  f.op(TYPE_I32);
  auto quotient = [&f](std::uint32_t x, std::int32_t times, std::int32_t shift) {
    f.get(x);
    f.constant(times);
    f.op(I32_MUL);
    f.constant(shift);
    f.op(I32_SHR_U);
  };
  auto digit = [&f](std::uint32_t x, std::uint32_t offset) {  // x below 10
    f.get(AT);
    f.get(x);
    f.constant('0');
    f.op(I32_ADD);
    f.memory(I32_STORE8, 0, offset);
  };
  auto pair = [&](std::uint32_t x, std::uint32_t offset) {  // x below 100
    quotient(x, 205, 11);                                   // x / 10
    f.set(Q);
    f.get(AT);
    f.get(x);
    f.get(Q);
    f.constant(10);
    f.op(I32_MUL);
    f.op(I32_SUB);
    f.constant(8);
    f.op(I32_SHL);
    f.get(Q);
    f.op(I32_ADD);
    f.constant('0' | '0' << 8);
    f.op(I32_ADD);
    f.memory(I32_STORE16, 0, offset);
  };
  // The line end after n characters, and the address after it returned.
  auto end = [&f](std::uint32_t n) {
    f.get(AT);
    f.constant('\n');
    f.memory(I32_STORE8, 0, n);
    f.get(AT);
    f.constant(static_cast<std::int32_t>(n) + 1);
    f.op(I32_ADD);
    f.op(RETURN);
  };
  auto below = [&f](std::uint32_t x, std::int32_t limit) {
    f.get(x);
    f.constant(limit);
    f.op(I32_LT_U);
    f.op(IF);
    f.op(VOID);
  };
  // The hundreds of v in H, the rest in R.
  auto hundreds = [&] {
    quotient(V, 5243, 19);
    f.set(H);
    f.get(V);
    f.get(H);
    f.constant(100);
    f.op(I32_MUL);
    f.op(I32_SUB);
    f.set(R);
  };
  f.get(V);
  f.constant(0);
  f.op(I32_LT_S);
  f.op(IF);
  f.op(VOID);
  f.get(AT);
  f.constant('-');
  f.memory(I32_STORE8, 0, 0);
  f.get(AT);
  f.constant(1);
  f.op(I32_ADD);
  f.set(AT);
  f.constant(0);
  f.get(V);
  f.op(I32_SUB);
  f.set(V);  // 32768 at most
  f.op(END);
  below(V, 100);
  below(V, 10);
  digit(V, 0);
  end(1);
  f.op(END);
  pair(V, 0);
  end(2);
  f.op(END);
  below(V, 10000);
  hundreds();
  below(H, 10);
  digit(H, 0);
  pair(R, 1);
  end(3);
  f.op(END);
  pair(H, 0);
  pair(R, 2);
  end(4);
  f.op(END);
  quotient(V, 53688, 29);  // v / 10000, its first digit
  f.set(H);
  f.get(V);
  f.get(H);
  f.constant(10000);
  f.op(I32_MUL);
  f.op(I32_SUB);
  f.set(V);
  digit(H, 0);
  hundreds();
  pair(H, 1);
  pair(R, 3);
  end(5);
  f.op(END);
  return f;
}

constexpr std::uint32_t PUT = 1;  // the function index of put

// The body of run for one code store.
class RUN_BODY {
 public:
  RUN_BODY(std::span<const INSTRUCTION> code, const WASM_PLAN& plan)
      : code_(code), plan_(plan), n_(static_cast<int>(code.size())) {
    for (int k = 0; k < n_; ++k) {
      const int pos = plan_.off[static_cast<std::size_t>(k)];
      if (pos == UNPLANNED) continue;
      cells_ = std::max(cells_, pos + 4);
      const INSTRUCTION& i = code_[k];
      if ((i.f == lod || i.f == sto) && i.l == 0 && i.a >= 0 && i.a < PLANNED_CELLS)
        cells_ = std::max(cells_, i.a + 1);
    }
    slot_.resize(static_cast<std::size_t>(cells_) + 1);
    seg_of_.assign(code.size(), -1);
    for (int k = 0; k < n_; ++k) {
      if (planned(k) && plan_.entry[static_cast<std::size_t>(k)]) {
        seg_of_[static_cast<std::size_t>(k)] = segments_++;
      }
    }
  }

  BYTES body() {
    f_.u(1);
    f_.u(CELL0 + static_cast<std::uint32_t>(cells_));  // all but the parameter
    f_.op(TYPE_I32);
    prologue();
    f_.op(BLOCK);  // the way out
    f_.op(VOID);
    f_.op(LOOP);  // the dispatch
    f_.op(VOID);
    f_.op(BLOCK);  // no entry
    f_.op(VOID);
    for (int j = 0; j < segments_; ++j) {
      f_.op(BLOCK);
      f_.op(VOID);
    }
    f_.get(PC);
    f_.op(BR_TABLE);
    f_.u(static_cast<std::uint32_t>(n_));
    for (int k = 0; k < n_; ++k) {
      const int seg = seg_of_[static_cast<std::size_t>(k)];
      f_.u(static_cast<std::uint32_t>(seg >= 0 ? seg : segments_));
    }
    f_.u(static_cast<std::uint32_t>(segments_));
    seg_ = -1;
    bool falls = false;
    int pos_after = 0;  // t - b after the instruction last made, where it falls through
    for (int k = 0; k < n_; ++k) {
      if (!planned(k)) {
        if (falls) {  // to the engine, with the stack as it must be seen
          write_back();
          leave(k, pos_after, WASM_REENTER);
        }
        falls = false;
        continue;
      }
      if (seg_of_[static_cast<std::size_t>(k)] >= 0) {
        if (falls) write_back();
        reset();
        f_.op(END);  // the segment's block
        seg_ = seg_of_[static_cast<std::size_t>(k)];
      }
      if (seg_ < 0) continue;  // before the first entry: never run
      instruction(k);
      const FCT f = code_[k].f;
      falls = f != jmp && f != cal && f != ret;
      pos_after = plan_.off[static_cast<std::size_t>(k)] + effect(code_[k]);
    }
    if (falls) {
      write_back();
      leave(n_, pos_after, WASM_REENTER);
    }
    f_.op(END);  // no entry: the loop around never asks for one
    f_.constant(WASM_REENTER);
    f_.set(WHY);
    f_.op(BR);
    f_.u(1);
    f_.op(END);  // the dispatch
    f_.op(END);  // the way out
    epilogue();
    f_.op(END);
    return f_;
  }

 private:
  enum Kind { MEM, LOCAL, CONST };
  struct SLOT {
    Kind kind = MEM;
    int c = 0;
    bool dirty = false;  // its cell not yet written
  };

  std::span<const INSTRUCTION> code_;
  const WASM_PLAN& plan_;
  int n_;
  int cells_ = 0;  // the cells from b on that have slots
  std::vector<SLOT> slot_;
  std::vector<int> dirty_;
  std::vector<int> seg_of_;  // by code index: the segment starting there, else -1
  int segments_ = 0;
  int seg_ = -1;  // the segment being made
  int nest_ = 0;  // blocks opened within the segment
  BYTES f_;

  bool planned(int k) const { return plan_.off[static_cast<std::size_t>(k)] != UNPLANNED; }
  // How an instruction moves t, from the opcode table's stack effects.
  static int effect(const INSTRUCTION& i) {
    if (i.f == ing) return i.a;
    if (i.f < 0 || i.f >= FCT_COUNT) return 0;
    const OPINFO& op = i.f == opr ? opr_of(i.a) : fct_info[i.f];
    return op.pushes - op.pops;
  }
  int arriving(int a) const { return a == 0 ? 0 : plan_.straight_at(a); }

  // --- structure
  void open_if() {
    f_.op(IF);
    f_.op(VOID);
    ++nest_;
  }
  void close() {
    f_.op(END);
    --nest_;
  }
  std::uint32_t to_dispatch() const {
    return static_cast<std::uint32_t>(segments_ - 1 - seg_ + 1 + nest_);
  }
  std::uint32_t to_exit() const { return to_dispatch() + 1; }
  // Out of the module: go on at p, with t = b + pos cells, because of why.
  void leave(int p, int pos, WASM_LEAVE why) {
    f_.constant(p);
    f_.set(PC);
    f_.constant(pos);
    f_.set(XT);
    leave_as_set(why);
  }
  void leave_as_set(WASM_LEAVE why) {
    f_.constant(why);
    f_.set(WHY);
    f_.op(BR);
    f_.u(to_exit());
  }
  // On to code index a, with t = b + pos cells there, its count taken: to
  // a later segment straight out of the blocks between, to this one or an
  // earlier one through the dispatch.
  void go(int a, int pos) {
    if (a <= 0 || a >= n_ || seg_of_[static_cast<std::size_t>(a)] < 0) {
      leave(a, pos, WASM_REENTER);
      return;
    }
    if (const int to = seg_of_[static_cast<std::size_t>(a)]; to > seg_) {
      f_.op(BR);
      f_.u(static_cast<std::uint32_t>(to - seg_ - 1 + nest_));
      return;
    }
    f_.constant(a);
    f_.set(PC);
    f_.op(BR);
    f_.u(to_dispatch());
  }
  // Arriving at a from elsewhere: its straight run off the count, leaving
  // when the count goes below 0.
  void arrive(int a, int pos) {
    const int n = arriving(a);
    if (n == 0) return;
    f_.get(LEFT);
    f_.constant(n);
    f_.op(I32_SUB);
    f_.tee(LEFT);
    f_.constant(0);
    f_.op(I32_LT_S);
    open_if();
    leave(a, pos, WASM_REENTER);
    close();
  }
  // A signal seen at the jmp or cal k leaves there.
  void before_jump(int k, int pos) {
    f_.get(SIGNAL_FLAG);
    f_.memory(I32_LOAD, 2, 0);
    open_if();
    leave(k, pos, WASM_SIGNAL);
    close();
  }
  // Leaves for the reference loop at k when b + pos cells lies past limit.
  void past(int limit, int k, int pos) {
    if (limit - pos < 0) {
      leave(k, pos, WASM_HAND_OVER);
      return;
    }
    f_.get(B);
    f_.get(S);
    f_.constant(2 * (limit - pos));
    f_.op(I32_ADD);
    f_.op(I32_GT_U);
    open_if();
    leave(k, pos, WASM_HAND_OVER);
    close();
  }

  // --- the cells
  bool tracked(int pos) const { return pos >= -1 && pos < cells_; }
  SLOT& at(int pos) { return slot_[static_cast<std::size_t>(pos) + 1]; }
  std::uint32_t local_of(int pos) const { return CELL0 + static_cast<std::uint32_t>(pos + 1); }
  // The address of the cell b + pos on the stack; returns the offset the
  // load or store adds.
  std::uint32_t address(int pos) {
    f_.get(B);
    if (pos >= 0) return static_cast<std::uint32_t>(2 * pos);
    f_.constant(2 * pos);
    f_.op(I32_ADD);
    return 0;
  }
  void reset() {
    std::fill(slot_.begin(), slot_.end(), SLOT{});
    dirty_.clear();
  }
  // The value of the cell b + pos onto the stack.
  void get(int pos) {
    if (!tracked(pos)) {
      f_.memory(I32_LOAD16_S, 1, address(pos));
      return;
    }
    SLOT& s = at(pos);
    if (s.kind == CONST) {
      f_.constant(s.c);
    } else if (s.kind == LOCAL) {
      f_.get(local_of(pos));
    } else {
      f_.memory(I32_LOAD16_S, 1, address(pos));
      f_.tee(local_of(pos));
      s.kind = LOCAL;
    }
  }
  // The value on the stack into the cell b + pos, its write waiting.
  void set(int pos) {
    f_.set(local_of(pos));
    at(pos) = SLOT{LOCAL, 0, true};
    dirty_.push_back(pos);
  }
  void set_constant(int pos, int c) {
    at(pos) = SLOT{CONST, c, true};
    dirty_.push_back(pos);
  }
  void write(int pos) {
    SLOT& s = at(pos);
    if (!s.dirty) return;
    const std::uint32_t offset = address(pos);
    if (s.kind == CONST) {
      f_.constant(s.c);
    } else {
      f_.get(local_of(pos));
    }
    f_.memory(I32_STORE16, 1, offset);
    s.dirty = false;
  }
  void write_back() {
    for (int pos : dirty_) write(pos);
    dirty_.clear();
  }
  // The waiting writes made on a way out alone: on the way on they still
  // wait, for a later write to cover them.
  void write_back_leaving() {
    const std::vector<SLOT> slots = slot_;
    const std::vector<int> dirty = dirty_;
    write_back();
    slot_ = slots;
    dirty_ = dirty;
  }

  // The first cell of the frame l static links out from b (l > 0), as a
  // cell's number or as its address.
  void link_cell(int l) {
    f_.get(B);
    f_.memory(I32_LOAD16_S, 1, 0);
    for (int k = 1; k < l; ++k) {
      cell_address();
      f_.memory(I32_LOAD16_S, 1, 0);
    }
  }
  void links(int l) {
    link_cell(l);
    cell_address();
  }
  // A cell's number on the stack into its address.
  void cell_address() {
    f_.constant(1);
    f_.op(I32_SHL);
    f_.get(S);
    f_.op(I32_ADD);
  }
  // b as a cell's number.
  void base_cell() {
    f_.get(B);
    f_.get(S);
    f_.op(I32_SUB);
    f_.constant(1);
    f_.op(I32_SHR_S);
  }
  // The address of the variable (l, a) at code index k onto the stack;
  // returns the offset to add.
  std::uint32_t variable(int k, int l, int a) {
    const int level = plan_.level[static_cast<std::size_t>(k)];
    if (level > 0 && l == level && MAIN_BASE + a >= 0) {
      f_.get(S);
      return static_cast<std::uint32_t>(2 * (MAIN_BASE + a));
    }
    if (l <= 0) return address(a);
    links(l);
    if (a >= 0) return static_cast<std::uint32_t>(2 * a);
    f_.constant(2 * a);
    f_.op(I32_ADD);
    return 0;
  }

  void prologue();
  void epilogue();
  void instruction(int k);
  void operate(int k, int a, int pos);
};

constexpr std::uint32_t field(std::size_t offset) { return static_cast<std::uint32_t>(offset); }

void RUN_BODY::prologue() {
  auto load = [&](std::size_t offset) {
    f_.get(CTX);
    f_.memory(I32_LOAD, 2, field(offset));
  };
  load(offsetof(WASM_CONTEXT, s));
  f_.set(S);
  load(offsetof(WASM_CONTEXT, b));
  f_.constant(1);
  f_.op(I32_SHL);
  f_.get(S);
  f_.op(I32_ADD);
  f_.set(B);
  load(offsetof(WASM_CONTEXT, t));
  load(offsetof(WASM_CONTEXT, b));
  f_.op(I32_SUB);
  f_.set(XT);
  load(offsetof(WASM_CONTEXT, p));
  f_.set(PC);
  load(offsetof(WASM_CONTEXT, left));
  f_.set(LEFT);
  load(offsetof(WASM_CONTEXT, out));
  f_.set(OUT);
  load(offsetof(WASM_CONTEXT, out_limit));
  f_.set(LIMIT);
  load(offsetof(WASM_CONTEXT, interrupt));
  f_.set(SIGNAL_FLAG);
  load(offsetof(WASM_CONTEXT, straights));
  f_.set(STRAIGHTS);
  load(offsetof(WASM_CONTEXT, offsets));
  f_.set(OFFSETS);
}

void RUN_BODY::epilogue() {
  auto store = [&](std::size_t offset, std::uint32_t local) {
    f_.get(CTX);
    f_.get(local);
    f_.memory(I32_STORE, 2, field(offset));
  };
  store(offsetof(WASM_CONTEXT, p), PC);
  f_.get(CTX);
  base_cell();
  f_.tee(LINK);
  f_.memory(I32_STORE, 2, field(offsetof(WASM_CONTEXT, b)));
  f_.get(CTX);
  f_.get(LINK);
  f_.get(XT);
  f_.op(I32_ADD);
  f_.memory(I32_STORE, 2, field(offsetof(WASM_CONTEXT, t)));
  store(offsetof(WASM_CONTEXT, left), LEFT);
  store(offsetof(WASM_CONTEXT, out), OUT);
  f_.get(WHY);
}

void RUN_BODY::instruction(int k) {
  const INSTRUCTION& i = code_[k];
  const int pos = plan_.off[static_cast<std::size_t>(k)];
  switch (i.f) {
    case lit: set_constant(pos + 1, i.a); break;
    case lod:
      if (i.l == 0 && tracked(i.a)) {
        get(i.a);
      } else {
        if (i.l != 0) write_back();  // a frame reached by its links may be this one
        if (i.l == 0 && !tracked(i.a)) write_back();
        const std::uint32_t offset = variable(k, i.l, i.a);
        f_.memory(I32_LOAD16_S, 1, offset);
      }
      set(pos + 1);
      break;
    case sto: {
      write_back();
      const std::uint32_t offset = variable(k, i.l, i.a);
      get(pos);
      f_.memory(I32_STORE16, 1, offset);
      if (i.l == 0 && tracked(i.a) && i.a != pos) at(i.a) = SLOT{};  // its copy is old
      if (at(pos).kind == CONST) {                                   // a constant's text is known
        char text[Console::SLACK];
        const char* end = Console::put_value(text, static_cast<std::int16_t>(at(pos).c));
        for (const char* c = text; c != end; ++c) {
          f_.get(OUT);
          f_.constant(*c);
          f_.memory(I32_STORE8, 0, static_cast<std::uint32_t>(c - text));
        }
        f_.get(OUT);
        f_.constant(static_cast<std::int32_t>(end - text));
        f_.op(I32_ADD);
        f_.set(OUT);
      } else {
        get(pos);
        f_.get(OUT);
        f_.op(CALL);
        f_.u(PUT);
        f_.set(OUT);
      }
      f_.get(OUT);
      f_.get(LIMIT);
      f_.op(I32_GE_U);
      open_if();
      leave(k + 1, pos - 1, WASM_FLUSH);
      close();
      break;
    }
    case opr: operate(k, i.a, pos); break;
    case cal: {
      write_back();
      past(TOP - 3, k, pos);  // the three links
      before_jump(k, pos);
      for (int link = 1; link <= 3; ++link) {
        const std::uint32_t offset = address(pos + link);
        if (link == 1 && i.l > 0) {
          link_cell(i.l);
        } else if (link < 3) {
          base_cell();
        } else {
          f_.constant(k + 1);
        }
        f_.memory(I32_STORE16, 1, offset);
      }
      f_.get(B);
      f_.constant(2 * (pos + 1));
      f_.op(I32_ADD);
      f_.set(B);
      arrive(i.a, -1);
      go(i.a, -1);
      break;
    }
    case ret:
      write_back();
      f_.get(B);
      f_.memory(I32_LOAD16_S, 1, 2 * FRAME_RETURN_ADDRESS);
      f_.set(PC);
      f_.get(B);
      f_.memory(I32_LOAD16_S, 1, 2 * FRAME_DYNAMIC_LINK);
      f_.set(LINK);
      base_cell();  // t - b, of the new b: the old b - 1 - the dynamic link
      f_.constant(1);
      f_.op(I32_SUB);
      f_.get(LINK);
      f_.op(I32_SUB);
      f_.set(XT);
      f_.get(LINK);
      cell_address();
      f_.set(B);
      f_.get(PC);  // p 0 ends the run; past the code, the loop decides
      f_.op(I32_EQZ);
      f_.get(PC);
      f_.constant(n_);
      f_.op(I32_GE_U);
      f_.op(I32_OR);
      open_if();
      leave_as_set(WASM_REENTER);
      close();
      f_.get(LEFT);
      f_.get(STRAIGHTS);
      f_.get(PC);
      f_.constant(1);
      f_.op(I32_SHL);
      f_.op(I32_ADD);
      f_.memory(I32_LOAD16_U, 1, 0);
      f_.op(I32_SUB);
      f_.tee(LEFT);
      f_.constant(0);
      f_.op(I32_LT_S);
      f_.get(OFFSETS);  // or a t - b the code there is not made for
      f_.get(PC);
      f_.constant(1);
      f_.op(I32_SHL);
      f_.op(I32_ADD);
      f_.memory(I32_LOAD16_S, 1, 0);
      f_.get(XT);
      f_.op(I32_NE);
      f_.op(I32_OR);
      open_if();
      leave_as_set(WASM_REENTER);
      close();
      f_.op(BR);
      f_.u(to_dispatch());
      break;
    case ing:
      write_back();
      past(TOP - plan_.depth - i.a, k, pos);
      break;
    case jmp:
      write_back();
      before_jump(k, pos);
      arrive(i.a, pos);
      go(i.a, pos);
      break;
    case jpc: {
      write_back();
      get(pos);
      f_.op(I32_EQZ);
      open_if();
      const int change = plan_.straight_at(k + 1) - arriving(i.a);
      if (change != 0) {
        f_.get(LEFT);
        f_.constant(change);
        f_.op(I32_ADD);
        if (change < 0) {
          f_.tee(LEFT);
          f_.constant(0);
          f_.op(I32_LT_S);
          open_if();
          leave(i.a, pos - 1, WASM_REENTER);
          close();
        } else {
          f_.set(LEFT);
        }
      }
      go(i.a, pos - 1);
      close();
      break;
    }
    default: break;  // an f outside the table does nothing
  }
}

void RUN_BODY::operate(int k, int a, int pos) {
  if (a == opr_neg) {
    f_.constant(0);
    get(pos);
    f_.op(I32_SUB);
    f_.op(I32_EXTEND16_S);
    set(pos);
    return;
  }
  if (a == opr_odd) {
    get(pos);
    f_.constant(2);
    f_.op(I32_REM_S);
    set(pos);
    return;
  }
  if (!is_binary(a)) return;  // opr 0 and unknown numbers do nothing
  const int left = pos - 1, right = pos;
  if (a == opr_div || a == opr_mod) {
    const bool safe = tracked(right) && at(right).kind == CONST && at(right).c > 0;
    if (!safe) {  // the stack as it stands, on the way out for a divisor 0
      get(right);
      f_.op(I32_EQZ);
      open_if();
      write_back_leaving();
      leave(k + 1, left, WASM_BY_ZERO);
      close();
    }
    get(left);
    get(right);
    f_.op(a == opr_div ? I32_DIV_S : I32_REM_S);
    f_.op(I32_EXTEND16_S);  // -32768 / -1
    set(left);
    return;
  }
  get(left);
  get(right);
  switch (a) {
    case opr_add: f_.op(I32_ADD); break;
    case opr_sub: f_.op(I32_SUB); break;
    case opr_mul: f_.op(I32_MUL); break;
    case opr_eql: f_.op(I32_EQ); break;
    case opr_neq: f_.op(I32_NE); break;
    case opr_lss: f_.op(I32_LT_S); break;
    case opr_geq: f_.op(I32_GE_S); break;
    case opr_gtr: f_.op(I32_GT_S); break;
    default: f_.op(I32_LE_S); break;
  }
  if (is_arithmetic(a)) f_.op(I32_EXTEND16_S);
  set(left);
}

}  // namespace

WASM_PLAN wasm_plan(std::span<const INSTRUCTION> code) {
  const int n = static_cast<int>(code.size());
  SHAPE shape = shape_of(code);
  WASM_PLAN plan;
  plan.off = std::move(shape.height);
  plan.entry = std::move(shape.entry);
  plan.straight = std::move(shape.straight);
  plan.level = std::move(shape.level);
  plan.depth = shape.depth;
  if (!shape.known || n == 0) return plan;
  for (int j = 0; j < n; ++j) {
    const INSTRUCTION& i = code[static_cast<std::size_t>(j)];
    const int pos = plan.off[static_cast<std::size_t>(j)];
    if (pos == UNPLANNED) continue;
    if (pos + 4 > PLANNED_CELLS || (i.f == ing && pos + i.a + 4 > PLANNED_CELLS)) return plan;
    // The module goes on after a full buffer at the index after. After a
    // division by 0 the loop around goes on to the segment's end on the
    // reference loop, so that an expression's divisions do not cut it.
    if (i.f == sto && j + 1 < n) plan.entry[static_cast<std::size_t>(j) + 1] = true;
  }
  plan.straights.resize(static_cast<std::size_t>(n));
  plan.offsets.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>(k);
    plan.straights[at] = static_cast<std::int16_t>(k == 0 ? 0 : plan.straight[at]);
    const bool returns = k > 0 && code[at - 1].f == cal && plan.off[at] != UNPLANNED;
    plan.offsets[at] = static_cast<std::int16_t>(returns ? plan.off[at] : INT16_MAX);
  }
  plan.ok = true;
  return plan;
}

std::vector<std::uint8_t> wasm_module(std::span<const INSTRUCTION> code, const WASM_PLAN& plan,
                                      bool shared_memory) {
  BYTES m;
  m.b = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
  BYTES types;
  types.u(2);
  types.b.insert(types.b.end(), {TYPE_FUNC, 1, TYPE_I32, 1, TYPE_I32});            // run
  types.b.insert(types.b.end(), {TYPE_FUNC, 2, TYPE_I32, TYPE_I32, 1, TYPE_I32});  // put
  m.section(1, types);
  BYTES imports;
  imports.u(1);
  imports.name("env");
  imports.name("memory");
  imports.op(0x02);  // a memory: at least no pages, at most all of them when shared
  if (shared_memory) {
    imports.op(0x03);
    imports.u(0);
    imports.u(65536);
  } else {
    imports.op(0x00);
    imports.u(0);
  }
  m.section(2, imports);
  BYTES functions;
  functions.u(2);
  functions.u(0);
  functions.u(1);
  m.section(3, functions);
  BYTES exports;
  exports.u(1);
  exports.name("run");
  exports.op(0x00);
  exports.u(0);
  m.section(7, exports);
  BYTES bodies;
  bodies.u(2);
  bodies.sized(RUN_BODY(code, plan).body());
  bodies.sized(put_body());
  m.section(10, bodies);
  return m.b;
}

}  // namespace pl0

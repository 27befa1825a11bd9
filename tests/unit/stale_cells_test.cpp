// Cells above the top: for every op of the engine's op list that a short
// sequence of instructions becomes, that sequence runs inside a procedure
// on a few values, and a fresh frame then prints every cell above it, read
// before any assignment. The engine and the native code must print what
// the reference loop prints and leave the whole stack as it does, also
// when a step budget stops them after any step. The
// sequences are found by translating every short sequence over a small
// vocabulary, so that a new fused op is covered when it is added (the
// test fails when an op of the list is reached by none).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "compiler/shape.h"
#include "interpreter/interpret.h"
#include "interpreter/loops.h"
#include "interpreter/translate.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"

namespace pl0 {
namespace {

using Code = std::vector<INSTRUCTION>;

// Values of the main program's variables (3, 4), the procedure's (3, 4)
// and the four cells pushed under the sequence: negative and odd ones, a
// zero divisor, operands that compare each way.
struct Values {
  std::array<std::int16_t, 8> v;
};
const Values value_sets[] = {
    {{5, -3, 7, 2, 9, -4, 3, -7}},
    {{-7, 2, -3, 0, -2, 6, 6, -5}},
    {{0, 3, 3, -32768, 1, 0, -1, 32767}},
};

constexpr int READER_CELLS = 14;  // the fresh frame's variables

// The program: main sets its variables and calls p; p sets its own,
// pushes prefill values, runs the sequence (a jpc in it jumps to just
// after it), pops what is left and returns; main then calls the reader, a
// procedure of the main program whose variables lie over p's variables and
// every cell above p's top, the first three too (which the links of a call
// from p would cover), and which stores each into the main program's first
// variable, printing it.
struct Program {
  Code code;
  int shape_at;  // where the sequence starts
};

Program program(const Code& shape, const Values& values, int prefill) {
  Code c;
  auto at = [&] { return static_cast<std::int16_t>(c.size()); };
  c.push_back({jmp, 0, 0});  // to main, fixed below
  // the reader (level 1): 3 links and READER_CELLS variables
  const std::int16_t reader = at();
  c.push_back({ing, 0, 3 + READER_CELLS});
  for (int k = 0; k < READER_CELLS; ++k) {
    c.push_back({lod, 0, static_cast<std::int16_t>(3 + k)});
    c.push_back({sto, 1, 3});
  }
  c.push_back({ret, 0, 0});
  // p (level 1)
  const std::int16_t p = at();
  c.push_back({ing, 0, 5});
  c.push_back({lit, 0, values.v[2]});
  c.push_back({sto, 0, 3});
  c.push_back({lit, 0, values.v[3]});
  c.push_back({sto, 0, 4});
  for (int k = 0; k < prefill; ++k) c.push_back({lit, 0, values.v[4 + k]});
  // An opr that does nothing, so that no op fused from the last push and
  // the sequence runs in place of the sequence's own op.
  c.push_back({opr, 0, opr_none});
  Program prog;
  prog.shape_at = at();
  int depth = prefill;
  const std::int16_t after = static_cast<std::int16_t>(prog.shape_at + shape.size());
  for (INSTRUCTION i : shape) {
    if (i.f == jpc) i.a = after;
    c.push_back(i);
    if (i.f == lit || i.f == lod) ++depth;
    if (i.f == sto || i.f == jpc || (i.f == opr && is_binary(i.a))) --depth;
  }
  for (; depth > 0; --depth) c.push_back({jpc, 0, static_cast<std::int16_t>(at() + 1)});
  c.push_back({ret, 0, 0});
  // main
  c[0].a = at();
  c.push_back({ing, 0, 5});
  c.push_back({lit, 0, values.v[0]});
  c.push_back({sto, 0, 3});
  c.push_back({lit, 0, values.v[1]});
  c.push_back({sto, 0, 4});
  c.push_back({cal, 0, p});
  c.push_back({cal, 0, reader});
  c.push_back({ret, 0, 0});
  prog.code = std::move(c);
  return prog;
}

// Whether the sequence keeps at least the prefill's three cells under it.
bool fits(const Code& shape) {
  int depth = 3;
  for (const INSTRUCTION& i : shape) {
    if (i.f == lit || i.f == lod) ++depth;
    if (i.f == sto || i.f == jpc || (i.f == opr && is_binary(i.a))) --depth;
    if (depth < 1) return false;
  }
  return true;
}

// The first sequence of up to four instructions that each op is made of,
// at the start of the sequence in the program above.
std::map<CODE, Code> shapes() {
  std::vector<INSTRUCTION> words = {{lit, 0, 3}, {lit, 0, -2}, {lod, 0, 3}, {lod, 1, 4},
                                    {lod, 2, 3}, {sto, 0, 4},  {sto, 1, 3}, {jpc, 0, 0}};
  for (std::int16_t a = 0; a < OPR_COUNT; ++a) words.push_back({opr, 0, a});
  std::map<CODE, Code> found;
  std::vector<Code> level{{}};
  for (int length = 1; length <= 4; ++length) {
    std::vector<Code> next;
    for (const Code& prefix : level) {
      for (const INSTRUCTION& w : words) {
        Code shape = prefix;
        shape.push_back(w);
        if (!fits(shape)) continue;
        next.push_back(shape);
        Program prog = program(shape, value_sets[0], 3);
        const SHAPE code_shape = shape_of(prog.code);
        const OP op = translate(prog.code, prog.shape_at, code_shape.depth,
                                code_shape.level[static_cast<std::size_t>(prog.shape_at)]);
        found.emplace(op.code, shape);
      }
    }
    level = std::move(next);
  }
  return found;
}

struct NoTrace : Tracer {
  void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
};

struct Outcome {
  Halt halt;
  std::string console;
  std::array<std::int16_t, STACK_SIZE> stack;
  std::uint64_t steps;
  int p, b, t;
};

// The code run for at most steps (0: to its end).
Outcome run(const Code& code, Engine engine, bool trace, unsigned long steps = 0) {
  StringSink out;
  WiredRun wired{&out};
  for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
  wired.vm.start();
  NoTrace tracer;
  RunOptions opt;
  opt.engine = engine;
  if (trace) opt.tracer = &tracer;
  Outcome o;
  o.halt = execute(wired.vm, wired.store, wired.con, wired.rd, opt, steps);
  wired.con.flush();
  o.console = out.text;
  for (int k = 0; k < STACK_SIZE; ++k) o.stack[static_cast<std::size_t>(k)] = wired.vm.s[k];
  o.steps = wired.vm.steps;
  o.p = wired.vm.p;
  o.b = wired.vm.b;
  o.t = wired.vm.t;
  return o;
}

TEST(StaleCells, EveryOpLeavesTheCellsAboveTheTopAsTheReferenceLoop) {
  const std::map<CODE, Code> found = shapes();
  // Every op but those of the frame and the jumps, which every program
  // here runs anyway, and STO, a sto out to a frame that is not the main
  // program's, which needs a third level.
  for (int k = 0; k < CODE_COUNT; ++k) {
    const CODE op = static_cast<CODE>(k);
    if (op == CAL || op == RET || op == ING || op == JMP || op == END || op == STO) continue;
    EXPECT_TRUE(found.count(op)) << op_name[k] << " is made of no sequence tried";
  }
  int native = 0;
  for (const auto& [op, shape] : found) {
    for (const Values& values : value_sets) {
      for (int prefill : {3, 4}) {
        Program prog = program(shape, values, prefill);
        SCOPED_TRACE(testing::Message() << op_name[op] << ", values " << values.v[0] << "...,"
                                        << " prefill " << prefill);
        const Outcome want = run(prog.code, Engine::reference, true);
        for (Engine path : {Engine::fast, Engine::native}) {
          SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
          const Outcome got = run(prog.code, path, false);
          EXPECT_EQ(got.halt, want.halt);
          EXPECT_EQ(got.console, want.console);
          EXPECT_EQ(got.stack, want.stack);
        }
        WiredRun wired;
        for (const INSTRUCTION& i : prog.code) wired.store.code[wired.store.cx++] = i;
        native += native_code(wired.store);
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
#if defined(PL0_NATIVE)
  // The native code ran them all, not the engine in its place.
  EXPECT_EQ(native, static_cast<int>(found.size() * std::size(value_sets) * 2));
#endif
}

TEST(StaleCells, EveryLoopStopsAfterEachStepOfEachOp) {
  // The same programs stopped by a step budget after each of their steps:
  // in the middle of a fused op too, the engine and the native code stop
  // where the reference loop stops, with its count, registers and stack.
  for (const auto& [op, shape] : shapes()) {
    const Program prog = program(shape, value_sets[1], 3);
    const Outcome whole = run(prog.code, Engine::reference, true);
    for (unsigned long steps = 1; steps <= whole.steps + 1; ++steps) {
      SCOPED_TRACE(testing::Message() << op_name[op] << ", " << steps << " steps");
      const Outcome want = run(prog.code, Engine::reference, true, steps);
      for (Engine path : {Engine::fast, Engine::native}) {
        SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
        const Outcome got = run(prog.code, path, false, steps);
        EXPECT_EQ(got.halt, want.halt);
        EXPECT_EQ(got.steps, want.steps);
        EXPECT_EQ(got.p, want.p);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.t, want.t);
        EXPECT_EQ(got.console, want.console);
        EXPECT_EQ(got.stack, want.stack);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace pl0

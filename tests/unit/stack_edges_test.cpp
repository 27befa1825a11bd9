// The stack's last cells: a cal and an ing at each of the last few cells
// before the stack's end, and the hand-over between the engine and the
// reference loop in both directions at its exact margin. The engine tests
// the limit only where a frame is made (for the frame and the deepest
// expression above it) and hands a frame that does not fit to the
// reference loop, which hands the run back after a ret that leaves that
// much room. Every program runs on all three loops; the engine and the
// native code must print what the reference loop prints, end with its
// status, name an overflow at the symbol it names (the place pl0run
// prints) and leave the stack as it does; stopped by a step budget at each
// step around the hand-overs, they must stop where the reference loop
// stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/interpret.h"
#include "interpreter/loops.h"
#include "tests/support/memory_platform.h"
#include "tests/unit/every_loop.h"

namespace pl0 {
namespace {

// What the session tells: where a stop was, and the stack at the end.
struct Watch : RunObserver {
  void error(const REPORT&) override {}
  void compiled(int) override {}
  void stopped(int, bool running, SOURCEPOS at, const char*) override {
    if (running) stop_at = at;
  }
  void finished(const IDTABLE&, const MACHINE& vm) override {
    for (int k = 0; k < STACK_SIZE; ++k) stack[static_cast<std::size_t>(k)] = vm.s[k];
    t = vm.t;
  }
  SOURCEPOS stop_at{};
  std::array<std::int16_t, STACK_SIZE> stack{};
  int t = -1;
};

struct Outcome {
  int status;
  std::string console;
  SOURCEPOS stop_at;
  std::array<std::int16_t, STACK_SIZE> stack;
  int t;
};

Outcome run_on(const std::string& src, Engine engine) {
  Watch watch;
  SessionOptions opt;
  opt.engine = engine;
  opt.observer = &watch;
  MemoryResult r = run_source(src, opt);
  return {r.status, r.console, watch.stop_at, watch.stack, watch.t};
}

// Runs src on the three loops and checks the other two against the
// reference loop; returns the reference loop's outcome.
Outcome expect_same_on_every_loop(const std::string& src) {
  Outcome want = run_on(src, Engine::reference);
  for (Engine path : {Engine::fast, Engine::native}) {
    SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
    const Outcome got = run_on(src, path);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.stop_at.line, want.stop_at.line);
    EXPECT_EQ(got.stop_at.column, want.stop_at.column);
    EXPECT_EQ(got.t, want.t);
    EXPECT_EQ(got.stack, want.stack);
  }
  return want;
}

std::string vars(const std::string& prefix, int n) {
  std::string out;
  for (int k = 1; k <= n; ++k) out += (k == 1 ? "var " : ", ") + prefix + std::to_string(k);
  return out + (n > 0 ? ";\n" : "\n");
}

const char* const OVERFLOW = "stack overflow (more than 500 cells)\n";

TEST(StackEdges, ACalAndAnIngAtEachOfTheLastCells) {
  // p calls itself until the stack is full; its frame is 3 links and k
  // variables, and main's padding moves every frame by a cell. The code has
  // no expression, so that the engine's test at the ing is exact too: the
  // last cal and the last ing meet every one of the last cells. The
  // overflow is named at the called name (4:6) when the links do not fit,
  // and at the start of the procedure's body (4:1) when only its variables
  // do not.
  int at_call = 0, at_body = 0;
  for (int pad = 0; pad < 6; ++pad) {
    for (int k = 0; k <= 4; ++k) {
      SCOPED_TRACE(testing::Message() << pad << " cells of padding, " << k << " variables");
      const std::string src =
          vars("m", pad) + "procedure p;\n" + vars("v", k) + "call p;\ncall p.\n";
      const Outcome want = expect_same_on_every_loop(src);
      EXPECT_EQ(want.status, STATUS_FATAL);
      EXPECT_TRUE(want.console.size() > std::strlen(OVERFLOW) &&
                  want.console.compare(want.console.size() - std::strlen(OVERFLOW),
                                       std::string::npos, OVERFLOW) == 0)
          << want.console;
      // The frames end at 3 + pad + (3 + k) n: the links of the next one
      // fit when that is at most 496, its variables when it is at most
      // 499 - 3 - k.
      const int step = 3 + k;
      int top = 3 + pad;
      while (top + step <= TOP) top += step;
      const bool links_fit = top + 3 <= TOP;
      EXPECT_EQ(want.stop_at.line, 4);
      EXPECT_EQ(want.stop_at.column, links_fit ? 1 : 6) << "frames end at cell " << top;
      (links_fit ? at_body : at_call) += 1;
    }
  }
  EXPECT_GT(at_call, 5);
  EXPECT_GT(at_body, 5);
}

TEST(StackEdges, ACalJustAfterAStoreAtEachOfTheLastCells) {
  // As above, with a store just before each cal: the cells of its
  // expression lie where the cal's links go, and they are what the stack
  // shows, as the run leaves it, when the links do not fit. With a
  // procedure inside p, p's cal arrives at its block's jmp, and the frame
  // is checked for the links alone.
  const char* const values[] = {"x - 1", "7", "x + x", "-x", "(x + 1) * (x - 2) - 3"};
  for (const char* value : values) {
    for (const char* inner : {"", "procedure q;\nx := 0;\n"}) {
      for (int pad = 0; pad < 4; ++pad) {
        for (int k = 0; k <= 2; ++k) {
          SCOPED_TRACE(testing::Message()
                       << "x := " << value << ", " << pad << " cells of padding, " << k
                       << " variables" << (*inner != 0 ? ", a procedure inside" : ""));
          std::string padding;
          for (int m = 1; m <= pad; ++m) padding += ", m" + std::to_string(m);
          const std::string src = "var x" + padding + ";\nprocedure p;\n" + vars("v", k) + inner +
                                  "begin x := " + value +
                                  "; call p end;\nbegin x := 5; call p end.\n";
          expect_same_at(src, 0);  // the whole stack where the run stopped
          EXPECT_EQ(run_for(src, Engine::reference, 0).status, STATUS_FATAL);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// p recurses n levels deep; every level calls q, whose frame does not fit
// where the engine would need room for the deepest expression too, so that
// q runs on the reference loop, and after q's ret p evaluates an expression
// that needs six cells.
std::string hand_overs(int pad, int n) {
  std::string padding;
  for (int k = 1; k <= pad; ++k) padding += ", m" + std::to_string(k);
  return "var n, x" + padding +
         ";\n"
         "procedure q;\nbegin end;\n"
         "procedure p;\n"
         "begin n := n - 1; if n > 0 then call p; call q;\n"
         "  x := 1 + (1 + (1 + (1 + (1 + 1)))); n := n + 1\n"
         "end;\n"
         "begin n := " +
         std::to_string(n) + "; call p end.\n";
}

TEST(StackEdges, HandOversAtTheExactMargin) {
  // Near the top q's ret leaves exactly six cells, or five, or seven: the
  // engine may take the run back only when the six fit. The levels below n
  // also leave their frames to the reference loop at their ing and take it
  // back at their ret.
  int ended = 0, overflowed = 0;
  for (int pad = 0; pad < 3; ++pad) {
    for (int n = 158; n <= 168; ++n) {
      SCOPED_TRACE(testing::Message() << pad << " cells of padding, " << n << " levels");
      const std::string src = hand_overs(pad, n);
      const Outcome want = expect_same_on_every_loop(src);
      // Level k's frame ends at 5 + pad + 3k. The deepest level needs two
      // cells for its first statements, three for the call of q, six for
      // the expression.
      const int deepest = 5 + pad + 3 * n;
      if (deepest + 6 <= TOP) {
        EXPECT_EQ(want.status, 0);
        ++ended;
      } else {
        EXPECT_EQ(want.status, STATUS_FATAL);
        EXPECT_EQ(want.stop_at.line, deepest + 3 <= TOP ? 6 : 5);
        ++overflowed;
      }
    }
  }
  EXPECT_GT(ended, 5);
  EXPECT_GT(overflowed, 5);
}

TEST(StackEdges, EveryLoopStopsAtEachStepAroundTheHandOvers) {
  // A step budget that ends the run at each step around the deepest frame,
  // where the fast loops hand frames to the reference loop and take the run
  // back, or where the stack overflows: every loop stops where the reference
  // loop stops.
  for (int pad = 0; pad < 2; ++pad) {
    for (int n : {160, 162, 163, 165}) {
      SCOPED_TRACE(testing::Message() << pad << " cells of padding, " << n << " levels");
      const std::string src = hand_overs(pad, n);
      StepsSeen seen;
      run_for(src, Engine::reference, 0, &seen);
      ASSERT_FALSE(seen.steps.empty());
      const auto deepest = std::max_element(seen.steps.begin(), seen.steps.end(),
                                            [](const auto& x, const auto& y) { return x.t < y.t; });
      const unsigned long at = static_cast<unsigned long>(deepest - seen.steps.begin()) + 1;
      for (unsigned long steps = at > 40 ? at - 40 : 1; steps <= at + 40; ++steps) {
        expect_same_at(src, steps);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(StackEdges, AnExpressionAtEachOfTheLastCells) {
  // The deepest frame of a recursion that the engine hands to the reference
  // loop, with an expression of 1 to 8 cells above it, each cell of the last
  // few the last one written or the first one past the end.
  for (int depth = 1; depth <= 8; ++depth) {
    std::string expression = "1";
    for (int k = 1; k < depth; ++k) expression = std::string("1 + (").append(expression) + ")";
    for (int n = 160; n <= 166; ++n) {
      SCOPED_TRACE(testing::Message() << depth << " cells, " << n << " levels");
      const std::string src = "var n, x;\nprocedure p;\nbegin n := n - 1; if n > 0 then call p;\n" +
                              std::string("x := ") + expression +
                              " end;\nbegin n := " + std::to_string(n) + "; call p end.\n";
      expect_same_on_every_loop(src);
    }
  }
}

}  // namespace
}  // namespace pl0

// The engine and the native code against the reference loop: every golden
// source, every example and a few thousand generated programs run through
// all three, in process; the console bytes, TAB.SYM and the exit status
// must agree. A tracer sends a run through the reference loop. Then each
// stops after many step budgets (tests/unit/every_loop.h) where it must
// stop as the reference loop does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/interpret.h"
#include "tests/support/generator.h"
#include "tests/support/memory_platform.h"
#include "tests/unit/every_loop.h"
#include "tests/unit/sources.h"

namespace pl0 {
namespace {

struct NoTrace : Tracer {
  void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
};

// The engine and the native code against the reference loop on one
// source, with the same step budget (0: none).
void expect_same(const std::string& src, unsigned long step_budget) {
  NoTrace trace;
  RunOptions reference;
  reference.tracer = &trace;
  reference.step_budget = step_budget;
  MemoryResult want = run_source(src, reference);
  for (Engine path : {Engine::fast, Engine::native}) {
    SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
    RunOptions opt;
    opt.engine = path;
    opt.step_budget = step_budget;
    MemoryResult got = run_source(src, opt);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.tabsym, want.tabsym);
  }
}

TEST(Equivalence, GoldenSourcesAndExamples) {
  const std::vector<std::filesystem::path> sources = golden_sources_and_examples();
  ASSERT_GT(sources.size(), 50u);
  for (const auto& path : sources) {
    SCOPED_TRACE(path.string());
    expect_same(read_file(path), 0);
  }
}

TEST(Equivalence, GeneratedPrograms) {
  Generator gen(20261224);
  int ran = 0, overflowed = 0;
  for (int k = 0; k < 3000; ++k) {
    std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same(src, 200000);
    MemoryResult r = run_source(src, {});
    ran += r.console.find(" END PL/0") != std::string::npos;
    overflowed += r.console.find("stack overflow") != std::string::npos;
    if (::testing::Test::HasFailure()) break;
  }
  // The generator reaches what it is for.
  EXPECT_GT(ran, 2000);
  EXPECT_GT(overflowed, 50);
}

// Every loop stops after the same step as the reference loop, at 1 and 2
// steps, the length of each straight run, just before, at and just after
// each jump, and at the end.
TEST(Equivalence, EveryBudgetStopsEveryLoopAtTheSameStep) {
  const char* const programs[] = {
      // a procedure returning to more places than the native code's ret
      // compares one by one
      "var n;\nprocedure p; n := n + 1;\n"
      "begin call p; call p; n := 0; call p; call p; call p; call p; call p end.\n",
      // loops whose jpc jumps out, ifs that skip, nested and recursive calls
      "var i, s;\nprocedure add;\n  var k;\n  procedure deeper; s := s + k;\n"
      "  begin k := i; if odd k then call deeper; if k > 3 then begin i := i - 1; call add end "
      "end;\n"
      "begin i := 9; s := 0; while i > 0 do begin call add; i := i - 1 end end.\n",
      // a division by 0 on the way, and one by a constant
      "var x, y;\nbegin y := 0; x := 7; while x > 0 do begin x := x - 1; y := x / y; y := x / 3 "
      "end "
      "end.\n",
  };
  for (const char* src : programs) {
    SCOPED_TRACE(src);
    expect_same_at_every_budget(src);
    if (::testing::Test::HasFailure()) return;
  }
  for (const auto& path : golden_sources_and_examples()) {
    SCOPED_TRACE(path.string());
    expect_same_at_every_budget(read_file(path));
    if (::testing::Test::HasFailure()) return;
  }
  Generator gen(20260101);
  for (int k = 0; k < 200; ++k) {
    const std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same_at_every_budget(src);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace pl0

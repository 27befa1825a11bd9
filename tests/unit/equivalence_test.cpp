// The engine and the native code against the reference loop: every golden
// source, every example and a few thousand generated programs run through
// all three, in process; the console bytes, TAB.SYM and the exit status
// must agree. A tracer sends a run through the reference loop. Then each
// stops after many step budgets (tests/unit/every_loop.h) where it must
// stop as the reference loop does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/interpret.h"
#include "tests/support/generator.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"
#include "tests/unit/every_loop.h"
#include "tests/unit/sources.h"

namespace pl0 {
namespace {

struct NoTrace : Tracer {
  void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
};

// The engine and the native code against the reference loop on one
// source, with the same step budget (0: none); the native code also on a
// terminal, where every stored value leaves it to be written and it goes
// on after the sto with the register copies it kept.
void expect_same(const std::string& src, unsigned long step_budget) {
  NoTrace trace;
  RunOptions reference;
  reference.tracer = &trace;
  reference.step_budget = step_budget;
  MemoryResult want = run_source(src, reference);
  for (Engine path : {Engine::fast, Engine::native}) {
    for (bool terminal : {false, true}) {
      if (terminal && path != Engine::native) continue;
      SCOPED_TRACE(path == Engine::fast ? "engine"
                   : terminal           ? "native code, on a terminal"
                                        : "native code");
      RunOptions opt;
      opt.engine = path;
      opt.step_budget = step_budget;
      MemoryResult got = run_source(src, opt, terminal);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.tabsym, want.tabsym);
    }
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

// Every 16-bit value divided by constants, and its remainder: as the
// result of + and * (whose code may leave only its low 16 bits right) and
// from a variable, each divisor the ways the native code takes (1 and 2,
// whose reciprocals need 33 and 32 bits, and others); and by sums (odd,
// so that no error stops the run).
TEST(Equivalence, EverySixteenBitValueByConstants) {
  for (int d : {1, 2, 3, 7, 10, 641, 32767}) {
    SCOPED_TRACE(d);
    const std::string by = std::to_string(d);
    std::string src =
        "var i, j, s;\nbegin i := 0; s := 0;\nwhile i < 256 do begin j := 0;\n"
        "while j < 256 do begin\ns := (i * 256 + j) / ";
    src += by;
    src += " * 3 + (i * 256 - j) % ";
    src += by;
    src += " * 5 + s / ";
    src += by;
    src += " - s % ";
    src += by;
    src +=
        " + (i * 256 + j) / ((j * 7 - i) * 2 + 1) - (j * 256 + i) % ((i - j * 3) * 2 - 1)"
        ";\nj := j + 1 end;\ni := i + 1 end end.\n";
    RunOptions reference;
    reference.engine = Engine::reference;
    const std::string want = run_source(src, reference).console;
    for (Engine path : {Engine::fast, Engine::native}) {
      RunOptions opt;
      opt.engine = path;
      const std::string got = run_source(src, opt).console;
      if (got == want) continue;
      // the first line that differs, not a diff of 130 000 lines
      const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      const std::size_t at = static_cast<std::size_t>(differ.first - got.begin());
      const std::size_t line = at == 0 ? 0 : got.rfind('\n', at - 1) + 1;
      ADD_FAILURE() << (path == Engine::fast ? "engine" : "native code") << " at byte " << at
                    << ": " << got.substr(line, 40) << " where the reference loop printed "
                    << want.substr(line, 40);
      return;
    }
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

// A run resumed in slices, on every loop, ends as one whole run: on short
// programs of loops, calls and divisions, slices of every size up to a few
// dozen steps, so that every jump is refused at the end of some slice.
TEST(Equivalence, SlicesResumeAsOneRun) {
  const char* const programs[] = {
      // a loop of 6 values
      "var i;\nbegin i := 0; while i < 6 do i := i + 1 end.\n",
      // a loop whose jpc jumps back over an if that skips
      "var i, s;\nbegin i := 0; s := 0;\n"
      "while i # 5 do begin if odd i then s := s + i; i := i + 1 end end.\n",
      // calls from a loop, one recursive, and a return to each of them
      "var n, k;\nprocedure down; begin n := n - 1; if n > 0 then call down end;\n"
      "procedure once; k := k + 1;\n"
      "begin k := 0; while k < 3 do begin n := 2; call down; call once end end.\n",
      // a division by 0 in a loop
      "var x, y;\nbegin y := 0; x := 3; while x > 0 do begin x := x - 1; y := x / y end end.\n",
  };
  for (const char* src : programs) {
    SCOPED_TRACE(src);
    expect_slices_as_one_run(src, 40);
    if (::testing::Test::HasFailure()) return;
  }
  // Slices long enough for the fastest loop to run them on the engine and
  // move to native code a few steps into each.
  const char* const loop =
      "var i, s;\nprocedure add; s := s + i;\n"
      "begin i := 0; s := 0; while i < 3000 do begin call add; i := i + 1 end end.\n";
  for (unsigned long hot : {1ul, 2ul, 7ul}) {
    SCOPED_TRACE(hot);
    expect_slices_as_one_run(loop, (1ul << 14) + 8, 1ul << 14, hot);
    if (::testing::Test::HasFailure()) return;
  }
}

// Every loop stops after the same step as the reference loop, at 1 and 2
// steps, the length of each straight run, just before, at and just after
// each jump, and at the end.
// Programs whose runs go through every way control arrives somewhere.
const char* const ARRIVING[] = {
    // a procedure returning to more places than the native code's ret
    // compares one by one
    "var n;\nprocedure p; n := n + 1;\n"
    "begin call p; call p; n := 0; call p; call p; call p; call p; call p end.\n",
    // loops whose jpc jumps out, ifs that skip, nested and recursive calls
    "var i, s;\nprocedure add;\n  var k;\n  procedure deeper; s := s + k;\n"
    "  begin k := i; if odd k then call deeper; if k > 3 then begin i := i - 1; call add end "
    "end;\n"
    "begin i := 9; s := 0; while i > 0 do begin call add; i := i - 1 end end.\n",
    // procedures calling the ones that declare them, at their blocks' jmp,
    // through two and three static links
    "var n;\nprocedure a;\n  var x;\n  procedure b;\n    procedure c;\n"
    "    begin if odd n then call a; if x > 0 then begin x := x - 1; call b end end;\n"
    "  call c;\nbegin x := 2; n := n - 1; call b end;\nbegin n := 6; call a end.\n",
    // an if whose jump lands on a longer straight run than the call it
    // skips, so that the count can run out on the way it jumps
    "var i, x, s;\nprocedure p; s := s + 1;\n"
    "begin i := 0; s := 0; while i < 8 do begin if odd i then call p; x := i * 3 + s; "
    "i := i + 1 end end.\n",
    // a division by 0 on the way, and one by a constant
    "var x, y;\nbegin y := 0; x := 7; while x > 0 do begin x := x - 1; y := x / y; y := x / 3 "
    "end "
    "end.\n",
};

TEST(Equivalence, EveryBudgetStopsEveryLoopAtTheSameStep) {
  for (const char* src : ARRIVING) {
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

// The fastest path moves from the engine to native code where the
// engine's count first runs out after a number of steps: after each count
// that every_loop.h tries as a budget, the whole run is the reference
// loop's, stale cells included.
TEST(Equivalence, TheSwitchToNativeCodeKeepsEveryRunTheSame) {
  for (const char* src : ARRIVING) {
    SCOPED_TRACE(src);
    expect_same_at_every_switch(src, 300000);
    if (::testing::Test::HasFailure()) return;
  }
  for (const auto& path : golden_sources_and_examples()) {
    SCOPED_TRACE(path.string());
    expect_same_at_every_switch(read_file(path), 300000);
    if (::testing::Test::HasFailure()) return;
  }
  Generator gen(20261231);
  for (int k = 0; k < 100; ++k) {
    const std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same_at_every_switch(src, 300000);
    if (::testing::Test::HasFailure()) return;
  }
}

// Where a run can be seen from outside while it goes: each write of its
// output (on a terminal every stored value and every error message is
// written as its line ends), and the write that fails and ends the run.
// The stack at each of them, and where the run stopped.
struct Looked {
  int status = 0;
  std::string console;
  std::vector<std::vector<std::int16_t> > stacks;
  std::uint64_t steps = 0;
};

// src run on path for at most steps, its writes failing after fail_after
// bytes (npos: never), on a terminal or into a file.
Looked looked_at(const std::string& src, Engine path, std::size_t fail_after, unsigned long steps,
                 bool terminal) {
  MemoryPlatform pf;
  pf.terminal = terminal;
  pf.out.fail_after = fail_after;
  pf.files["prog.pl0"] = src;
  SessionOptions opt;
  opt.engine = path;
  SessionCore core(pf, opt);
  Looked r;
  auto look = [&] {
    const MACHINE& m = core.state().vm;
    r.stacks.emplace_back(m.s, m.s + STACK_SIZE);
  };
  pf.out.before_write = look;
  r.status = core.guard([&] {
    int status = STATUS_OK;
    if (!started(core, status)) return status;
    core.slice(steps);
    return status;
  });
  look();
  r.console = pf.out.text;
  r.steps = core.state().vm.steps;
  return r;
}

// Registers are written back before every place the stack can be seen:
// generated programs of loops (nested, with ifs), calls from inside them,
// stored values, divisions by 0 and stops (a write that fails after some
// bytes, a step limit) inside them, their stacks compared cell by cell with
// the reference loop's at every write and where each run ends.
TEST(Equivalence, TheStackAtEveryWriteAndStopIsTheReferenceLoops) {
  std::vector<std::string> sources(std::begin(ARRIVING), std::end(ARRIVING));
  Generator gen(20261230, 12, 60);
  for (int k = 0; k < 60; ++k) sources.push_back(gen.program());
  int divided = 0, failed = 0, stopped = 0;
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    constexpr unsigned long CAP = 300000;
    constexpr std::size_t NEVER = std::string::npos;
    const Looked whole = looked_at(src, Engine::reference, NEVER, CAP, true);
    const std::size_t start = whole.console.find("START PL/0");
    if (start == NEVER) continue;
    const std::size_t bytes = whole.console.size() - start;
    // To the end, a write failing a third and three quarters of the way,
    // and step limits around the jumps (every_loop.h).
    std::vector<std::pair<std::size_t, unsigned long> > stops = {
        {NEVER, CAP}, {start + bytes / 3, CAP}, {start + bytes * 3 / 4, CAP}};
    for (unsigned long budget : budgets_for(src, CAP)) stops.emplace_back(NEVER, budget);
    for (const auto& [fail_after, budget] : stops) {
      for (bool terminal : {true, false}) {
        const Looked want = looked_at(src, Engine::reference, fail_after, budget, terminal);
        divided += want.console.find("-31\n", start) != NEVER;
        failed += want.status == STATUS_OUTPUT;
        stopped += want.steps == budget;
        for (Engine path : {Engine::native, Engine::fastest}) {
          SCOPED_TRACE(testing::Message() << (path == Engine::native ? "native code" : "fastest")
                                          << (terminal ? " on a terminal" : " into a file")
                                          << ", writes failing after " << fail_after << " bytes, "
                                          << budget << " steps");
          const Looked got = looked_at(src, path, fail_after, budget, terminal);
          // (A write that fails ends the run where the fast loops last
          // counted, not at the sto.)
          if (want.status != STATUS_OUTPUT) {
            EXPECT_EQ(got.steps, want.steps);
          }
          EXPECT_EQ(got.status, want.status);
          EXPECT_EQ(got.console, want.console);
          ASSERT_EQ(got.stacks.size(), want.stacks.size());
          for (std::size_t w = 0; w < want.stacks.size(); ++w) {
            const auto differ =
                std::mismatch(got.stacks[w].begin(), got.stacks[w].end(), want.stacks[w].begin());
            ASSERT_EQ(differ.first, got.stacks[w].end())
                << "at look " << w << " of " << want.stacks.size() << ", cell "
                << differ.first - got.stacks[w].begin() << " holds " << *differ.first << ", not "
                << *differ.second;
          }
        }
      }
    }
  }
  // The programs reach what they are for.
  EXPECT_GT(divided, 100);
  EXPECT_GT(failed, 100);
  EXPECT_GT(stopped, 100);
}

// Code no compiler makes, whose procedure writes its own link cells: the
// ret then goes where they say, and native code that trusted the links
// its cal wrote would leave the frame elsewhere than the reference loop.
TEST(Equivalence, ARetGoesWhereTheLinkCellsSayAfterTheProgramWroteThem) {
  struct Case {
    const char* what;
    INSTRUCTION write;  // the procedure's store into its frame
  };
  const Case cases[] = {
      {"the dynamic link", {sto, 0, FRAME_DYNAMIC_LINK}},
      {"the return address", {sto, 0, FRAME_RETURN_ADDRESS}},
      {"the static link", {sto, 0, FRAME_STATIC_LINK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // main calls p, which writes 2 into the link, twice; main stores 7
    const std::vector<INSTRUCTION> code = {
        {jmp, 0, 6}, {jmp, 0, 2}, {ing, 0, 3}, {lit, 0, 2}, {c.write},   {ret, 0, 0}, {ing, 0, 5},
        {cal, 0, 2}, {lit, 0, 7}, {sto, 0, 3}, {cal, 0, 2}, {lit, 0, 8}, {sto, 0, 4}, {ret, 0, 0}};
    struct Ran {
      std::string console;
      std::vector<std::int16_t> stack;
      int status = 0;
    };
    auto run = [&](Engine path) {
      WiredRun wired;
      for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
      EXPECT_TRUE(path != Engine::native || native_code(wired.store));
      wired.vm.start();
      RunOptions opt;
      opt.engine = path;
      Ran r;
      try {
        execute(wired.vm, wired.store, wired.con, wired.rd, opt, 100000);
      } catch (const Stop& s) {
        r.status = s.status;
      }
      r.console = wired.console();
      r.stack.assign(wired.vm.s, wired.vm.s + STACK_SIZE);
      return r;
    };
    const Ran want = run(Engine::reference);
    for (Engine path : {Engine::fast, Engine::native}) {
      SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
      const Ran got = run(path);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.stack, want.stack);
    }
  }
}

}  // namespace
}  // namespace pl0

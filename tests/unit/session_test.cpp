// The playground's session: whole runs in slices and stepped runs print
// exactly what pl0 prints, step back restores the machine and the
// transcript, and breakpoints stop where they stand.
#include "web/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/memory_platform.h"

namespace pl0 {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program of the machine guide's trace.
const char* const SUM =
    "var n, s;\nprocedure sum;\nbegin\n  if n > 0 then\n  begin\n    s := s + n;\n"
    "    n := n - 1;\n    call sum\n  end\nend;\nbegin\n  n := 2;\n  s := 0;\n  call sum\nend.\n";

struct Source {
  const char* what;
  std::string text;
};

std::vector<Source> sources() {
  std::vector<Source> all = {
      {"sum", SUM},
      {"errors", "const a := 1;\nvar x;\nbegin x := a + y end.\n"},
      {"division by zero", "var x;\nbegin x := 7 / 0; x := 1 end.\n"},
      {"stack overflow", "procedure p;\nbegin call p end;\ncall p.\n"},
      {"incomplete", "var x;\nbegin x := 1\n"},
      {"empty", ""},
      {"no line end", "var x; begin x := 3 end."},
  };
  for (const char* name : {"arithmetic", "errors", "loops", "recursion", "scope"}) {
    all.push_back({name, read_file(std::string(PL0_SOURCE_DIR) + "/examples/" + name + ".pl0")});
  }
  return all;
}

TEST(Session, RunsInSlicesPrintWhatPl0Prints) {
  for (const Source& src : sources()) {
    MemoryResult want = run_source(src.text);
    for (unsigned long slice : {1UL, 7UL, 1000UL, 1000000UL}) {
      SCOPED_TRACE(std::string(src.what) + ", slice " + std::to_string(slice));
      Session s;
      s.compile("prog.pl0", src.text);
      std::string got = s.transcript();
      s.drop_transcript();
      while (s.run(slice) == Phase::running) {
        got += s.transcript();
        s.drop_transcript();
      }
      got += s.transcript();
      EXPECT_EQ(got, want.console);
      EXPECT_EQ(s.status(), want.status);
      if (want.tabsym) {
        EXPECT_EQ(s.tabsym(), *want.tabsym);
      }
    }
  }
}

TEST(Session, SteppedRunPrintsWhatPl0PrintsAndStepsBack) {
  for (const Source& src : sources()) {
    SCOPED_TRACE(src.what);
    MemoryResult want = run_source(src.text);
    Session s;
    s.compile("prog.pl0", src.text);
    std::vector<MACHINE> states;
    std::vector<std::string> transcripts;
    while (s.phase() == Phase::ready || s.phase() == Phase::running) {
      states.push_back(s.machine());
      transcripts.push_back(s.transcript());
      s.step();
    }
    EXPECT_EQ(s.transcript(), want.console);
    EXPECT_EQ(s.status(), want.status);
    // Every step back gives the state and the transcript before that step.
    for (std::size_t k = states.size(); k-- > 0;) {
      ASSERT_TRUE(s.back());
      EXPECT_EQ(s.machine().p, states[k].p);
      EXPECT_EQ(s.machine().b, states[k].b);
      EXPECT_EQ(s.machine().t, states[k].t);
      EXPECT_EQ(0, std::memcmp(s.machine().s, states[k].s, sizeof states[k].s));
      EXPECT_EQ(s.transcript(), transcripts[k]);
    }
    EXPECT_FALSE(s.back());
  }
}

TEST(Session, StepsFollowTheTrace) {
  Session s;
  s.compile("sum.pl0", SUM);
  ASSERT_EQ(s.phase(), Phase::ready);
  s.step();  // the start: p 0, b 1, t 0
  // p, b and t after steps 7, 21 and 35 of the machine guide's table.
  struct Row {
    int step, p, b, t;
  };
  const Row rows[] = {{7, 2, 6, 5}, {21, 2, 9, 8}, {35, 2, 12, 11}, {44, 0, 0, 0}};
  int done = 0;
  for (const Row& r : rows) {
    while (done < r.step) {
      s.step();
      ++done;
    }
    SCOPED_TRACE(r.step);
    EXPECT_EQ(s.machine().p, r.p);
    EXPECT_EQ(s.machine().b, r.b);
    EXPECT_EQ(s.machine().t, r.t);
  }
  EXPECT_EQ(s.phase(), Phase::finished);
  EXPECT_EQ(s.steps_done(), 44UL);
}

TEST(Session, LinesOfInstructions) {
  Session s;
  s.compile("sum.pl0", SUM);
  // index -> the line being read when it was generated: a jump past the
  // condition is made once "begin" on the next line is read, a block's ret
  // once its "end" is read.
  const std::pair<int, int> cases[] = {{0, 1},  {1, 3},   {2, 3},   {3, 4},   {6, 5},   {10, 6},
                                       {15, 8}, {16, 10}, {17, 11}, {18, 12}, {20, 13}, {23, 15}};
  for (auto [index, line] : cases) {
    SCOPED_TRACE(index);
    EXPECT_EQ(s.line_of(index), line);
  }
  EXPECT_EQ(s.line_of(24), 0);
  EXPECT_EQ(s.line_of(-1), 0);
}

TEST(Session, ContinueStopsAtBreakpoints) {
  Session s;
  s.compile("sum.pl0", SUM);
  s.step();
  s.set_breakpoint(15, true);  // the recursive call
  EXPECT_EQ(s.continue_to(1000), Pause::breakpoint);
  EXPECT_EQ(s.machine().p, 15);
  EXPECT_EQ(s.machine().b, 6);
  EXPECT_EQ(s.continue_to(1000), Pause::breakpoint);
  EXPECT_EQ(s.machine().b, 9);
  EXPECT_EQ(s.continue_to(1), Pause::budget);
  EXPECT_EQ(s.machine().p, 2);
  s.set_breakpoint(15, false);
  s.set_line_breakpoint(4, true);  // "if n > 0 then": its first instruction
  EXPECT_EQ(s.continue_to(1000), Pause::breakpoint);
  EXPECT_EQ(s.machine().p, 3);
  EXPECT_EQ(s.continue_to(1000), Pause::finished);
  EXPECT_EQ(s.transcript(), run_source(SUM).console);
}

TEST(Session, HistoryKeepsTheLatestStates) {
  Session s;
  s.compile("loop.pl0", "var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n");
  for (std::size_t k = 0; k < Session::HISTORY_MAX + 10; ++k) s.step();
  EXPECT_EQ(s.history(), Session::HISTORY_MAX);
  int p = s.machine().p;
  s.step();
  ASSERT_TRUE(s.back());
  EXPECT_EQ(s.machine().p, p);
}

}  // namespace
}  // namespace pl0

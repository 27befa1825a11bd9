// The playground's session: whole runs in slices and stepped runs print
// exactly what pl0 prints and report the errors pl0run reports, step back
// restores the machine, the transcript and the errors, and breakpoints
// stop where they stand.
#include "web/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/errors.h"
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

// Before its first compilation a session has a machine and a code store to
// show, and nothing to run or step.
TEST(Session, BeforeTheFirstCompilationThereIsNothingToRun) {
  Session s;
  EXPECT_EQ(s.phase(), Phase::finished);
  EXPECT_EQ(s.store().cx, 0);
  EXPECT_EQ(s.machine().p, 0);
  EXPECT_EQ(s.machine().t, 0);
  EXPECT_EQ(s.run(10), Phase::finished);
  EXPECT_EQ(s.step(), Phase::finished);
  EXPECT_FALSE(s.back());
  EXPECT_EQ(s.transcript(), "");
  EXPECT_TRUE(s.diagnostics().empty());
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
    std::vector<std::size_t> diagnostics;
    while (s.phase() == Phase::ready || s.phase() == Phase::running) {
      states.push_back(s.machine());
      transcripts.push_back(s.transcript());
      diagnostics.push_back(s.diagnostics().size());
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
      EXPECT_EQ(s.steps_done(), states[k].steps);
      EXPECT_EQ(0, std::memcmp(s.machine().s, states[k].s, sizeof states[k].s));
      EXPECT_EQ(s.transcript(), transcripts[k]);
      EXPECT_EQ(s.diagnostics().size(), diagnostics[k]);
    }
    EXPECT_FALSE(s.back());
  }
}

// Back over the start of the machine and forward again: the count of
// steps stands at 0 before the first instruction, never below it.
TEST(Session, SteppingBackOverTheStartCountsNoSteps) {
  Session s;
  s.compile("prog.pl0", "var x;\nbegin x := 1 end.\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(s.step(), Phase::running);  // START PL/0
    EXPECT_EQ(s.steps_done(), 0u);
    s.step();
    s.step();
    EXPECT_EQ(s.steps_done(), 2u);
    ASSERT_TRUE(s.back());
    ASSERT_TRUE(s.back());
    EXPECT_EQ(s.steps_done(), 0u);
    ASSERT_TRUE(s.back());  // before the start
    EXPECT_EQ(s.phase(), Phase::ready);
    EXPECT_EQ(s.steps_done(), 0u);
    EXPECT_FALSE(s.back());
    EXPECT_EQ(s.steps_done(), 0u);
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

// What a run tells its observer, in the words of pl0run's messages,
// without the file name.
class Messages : public RunObserver {
 public:
  void error(const REPORT& r) override {
    lines.push_back(place(r.at) + "error" + (r.n > 0 ? " " + std::to_string(r.n) : "") + ": " +
                    r.message + (r.running ? " (running)" : ""));
    incomplete = r.kind == KIND::incomplete;
  }
  void warning(const REPORT& r) override { lines.push_back(place(r.at) + "warning: " + r.message); }
  void compiled(int) override {}
  void stopped(int, bool running, SOURCEPOS at, const char* message) override {
    if (message[0] != '\0' && !incomplete) {  // the early end was told as an error
      lines.push_back(place(at) + "error: " + message + (running ? " (running)" : ""));
    }
  }
  // A stop as pl0run shows it: in the program's words, at its place there.
  void stopped_report(int status, const REPORT& r, bool running, SOURCEPOS, const char*) override {
    stopped(status, running, r.at, r.message.c_str());
  }
  static std::string place(SOURCEPOS at) {
    if (at.line == 0) return "";
    return std::to_string(at.line) + (at.column > 0 ? ":" + std::to_string(at.column) : "") + ": ";
  }
  std::vector<std::string> lines;
  bool incomplete = false;
};

std::vector<std::string> lines_of(const std::vector<DIAGNOSTIC>& ds) {
  std::vector<std::string> lines;
  lines.reserve(ds.size());
  for (const DIAGNOSTIC& d : ds) {
    if (d.kind == KIND::warning) {
      lines.push_back(Messages::place(d.at) + "warning: " + d.text);
      continue;
    }
    lines.push_back(Messages::place(d.at) + "error" + (d.n > 0 ? " " + std::to_string(d.n) : "") +
                    ": " + d.text + (d.running ? " (running)" : ""));
  }
  return lines;
}

// The named view's record of each value's sto is kept only when asked for,
// since it takes the run off the fastest loop; asked for, it names every
// value SUM stores, n and s in the order they are printed.
TEST(Session, StoresAreKeptForNamingOnlyWhenAsked) {
  for (bool naming : {false, true}) {
    Session s;
    s.set_naming(naming);
    s.compile("sum.pl0", SUM);
    while (s.run(1000) == Phase::running) {
    }
    ASSERT_EQ(s.phase(), Phase::finished);
    std::string names;
    for (std::int32_t at : s.stored()) names += std::string(s.target_of(at)) + ' ';
    EXPECT_EQ(names, naming ? "n s s n s n " : "") << "naming " << naming;
    EXPECT_EQ(s.stored_count(), naming ? 6u : 0u);
  }
}

TEST(Session, DiagnosticsAreThoseOfTheRun) {
  std::vector<Source> all = sources();
  all.push_back({"after a tab and UTF-8", "var x;\nbegin\n\t\xc3\xbc x = 1\nend.\n"});
  all.push_back(
      {"warnings", "var x, x, y;\nbegin\n  x := y;\n  if x > 0 then;\n  x := 1 / 0\nend.\n"});
  std::string undeclared = "begin\n", long_body = "var x;\nbegin\n";
  for (int k = 0; k < 31; ++k) undeclared += "  y := 1;\n";
  for (int k = 0; k < 110; ++k) long_body += "  x := 1;\n";
  all.push_back({"the 31st error", undeclared + "end.\n"});
  all.push_back({"program too long", long_body + "end.\n"});
  for (const Source& src : all) {
    SCOPED_TRACE(src.what);
    Messages want;
    SessionOptions options;
    options.observer = &want;
    run_source(src.text, options);
    Session whole;
    whole.compile("prog.pl0", src.text);
    while (whole.run(5) == Phase::running) {
    }
    EXPECT_EQ(lines_of(whole.diagnostics()), want.lines);
    Session stepped;
    stepped.compile("prog.pl0", src.text);
    while (stepped.step() == Phase::running) {
    }
    EXPECT_EQ(lines_of(stepped.diagnostics()), want.lines);
  }
}

// Each instruction's place is the symbol it comes from: a lod or lit its
// name or number, a sto the name left of ":=", an opr its operator (or
// "odd", or the sign it negates by), a cal the procedure's name, the jumps
// of if and while their keyword, a block's first jmp the block's first
// symbol, its int the first symbol of its body and its ret the last.
TEST(Session, PlacesOfInstructions) {
  struct Case {
    int index, line, column, span;
  };
  struct Program {
    const char* what;
    const char* src;
    std::vector<Case> cases;
    int count;
  };
  const Program programs[] = {
      {"sum",
       SUM,
       {{0, 1, 1, 3},   {1, 3, 1, 5},   {2, 3, 1, 5},   {3, 4, 6, 1},   {4, 4, 10, 1},
        {5, 4, 8, 1},   {6, 4, 3, 2},   {7, 6, 10, 1},  {8, 6, 14, 1},  {9, 6, 12, 1},
        {10, 6, 5, 1},  {13, 7, 12, 1}, {14, 7, 5, 1},  {15, 8, 10, 3}, {16, 10, 1, 3},
        {17, 11, 1, 5}, {18, 12, 8, 1}, {19, 12, 3, 1}, {22, 14, 8, 3}, {23, 15, 1, 3}},
       24},
      {"a loop, a constant, a sign and odd",
       "const c = 3;\nvar x;\nbegin\n  x := -c;\n  while odd x do\n    x := x + 1\nend.\n",
       {{0, 1, 1, 5},
        {1, 3, 1, 5},
        {2, 4, 9, 1},
        {3, 4, 8, 1},
        {4, 4, 3, 1},
        {5, 5, 13, 1},
        {6, 5, 9, 3},
        {7, 5, 3, 5},
        {11, 6, 5, 1},
        {12, 5, 3, 5},
        {13, 7, 1, 3}},
       14},
      // A division at the end of a line belongs to that line, and so does
      // the store of the name at its start.
      {"a division over two lines",
       "var x;\nbegin x := 8 /\n  2 end.",
       {{3, 3, 3, 1}, {4, 2, 14, 1}, {5, 2, 7, 1}, {6, 3, 5, 3}},
       7},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.what);
    Session s;
    s.compile("prog.pl0", p.src);
    for (const Case& c : p.cases) {
      SCOPED_TRACE(c.index);
      EXPECT_EQ(s.place_of(c.index).line, c.line);
      EXPECT_EQ(s.place_of(c.index).column, c.column);
      EXPECT_EQ(s.place_of(c.index).span, c.span);
    }
    EXPECT_EQ(s.place_of(p.count).line, 0);
    EXPECT_EQ(s.place_of(-1).line, 0);
  }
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

// Stepping on and on keeps the transcript bounded: past TRANSCRIPT_MAX its
// older half goes, and with it the states that need it. What is kept is the
// latest of what the loop printed, and a step back still restores it.
TEST(Session, SteppingOnKeepsTheTranscriptBounded) {
  Session s;
  s.compile("loop.pl0", "var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n");
  for (int k = 0; k < 200 && s.transcript_base() == 0; ++k) {
    ASSERT_EQ(s.continue_to(100000), Pause::budget);
    ASSERT_LE(s.transcript().size(), Session::TRANSCRIPT_MAX + 8);
  }
  ASSERT_GT(s.transcript_base(), 0U);
  EXPECT_LE(s.history(), Session::HISTORY_MAX);
  // Whole lines after the first cut one: each value one more than the last.
  std::istringstream lines(s.transcript().substr(s.transcript().find('\n') + 1));
  std::string line;
  int last = 0, values = 0;
  while (std::getline(lines, line) && !lines.eof()) {
    int v = std::stoi(line);
    if (values > 0) {
      ASSERT_EQ(v, last == 32767 ? -32768 : last + 1) << "value " << values;
    }
    last = v;
    ++values;
  }
  EXPECT_GT(values, 100000);
  std::string before = s.transcript();
  int p = s.machine().p;
  for (int k = 0; k < 20; ++k) s.step();
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(s.back());
  EXPECT_EQ(s.machine().p, p);
  EXPECT_EQ(s.transcript(), before);
}

}  // namespace
}  // namespace pl0

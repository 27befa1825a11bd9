// Whole runs in memory: the limits the compiler and the machine enforce,
// faults of the source file, and how the console is written.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/status.h"
#include "base/stop.h"
#include "interpreter/loops.h"
#include "tests/support/memory_platform.h"

namespace pl0 {
namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

TEST(Nesting, ThousandLevelsCompileAndRun) {
  std::string parens =
      "var x;\nbegin x := " + repeat("(\n", 1000) + "7" + repeat(")\n", 1000) + "end.\n";
  MemoryResult r = run_source(parens);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.console, "START PL/0\n7\n END PL/0\n"))
      << r.console.substr(r.console.size() - 200);

  std::string begins =
      "var x;\n" + repeat("begin\n", 1000) + "x := 8\n" + repeat("end\n", 1000) + ".\n";
  r = run_source(begins);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.console, "START PL/0\n8\n END PL/0\n"));
}

TEST(Nesting, DeeperThanTheLimitStopsWithAMessage) {
  struct Case {
    const char* what;
    std::string src;
  };
  const Case cases[] = {
      {"parentheses", "var x;\nbegin x := " + repeat("(\n", 200000)},
      {"begin", repeat("begin\n", 200000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryResult r = run_source(c.src);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.console, "\nprogram nested too deeply (more than 5000 levels)\n"))
        << r.console.substr(r.console.size() - 200);
    EXPECT_EQ(r.tabsym, "");
  }
}

TEST(Nesting, TheLimitIsExactlyFiveThousandOpenConstructs) {
  // A level is a begin, an if, a while, a parenthesis or a procedure's
  // block while it is open; the main program, a plain statement and the
  // expression of an assignment or condition are none.
  auto parens = [](int n) { return repeat("(\n", n) + "1" + repeat(")\n", n); };
  auto begins = [](int n, const std::string& inner) {
    return repeat("begin\n", n) + inner + repeat("end\n", n);
  };
  struct Case {
    const char* what;
    int levels;
    std::string src;
  };
  const Case cases[] = {
      {"parentheses", 5000, "var x;\nx := " + parens(5000) + ".\n"},
      {"begins", 5000, "var x;\n" + begins(5000, "x := 1\n") + ".\n"},
      {"begins around parentheses", 5000,
       "var x;\n" + begins(4000, "x := " + parens(1000)) + ".\n"},
      {"a while around parentheses", 5000,
       "var x;\nwhile " + parens(2000) + " = 0 do x := " + parens(2999) + ".\n"},
      {"an if in begins", 5000, "var x;\n" + begins(4999, "if 1 = 0 then x := 1\n") + ".\n"},
      {"procedures in begins", 5000,
       "var x;\nprocedure p;\nprocedure q;\n" + begins(4998, "x := 1\n") + ";\n" +
           begins(1, "x := 2") + ";\n" + begins(1, "call p\n") + ".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryResult r = run_source(c.src);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.console, " END PL/0\n")) << r.console.substr(r.console.size() - 200);
  }
  const Case over[] = {
      {"parentheses", 5001, "var x;\nx := " + parens(5001) + ".\n"},
      {"begins", 5001, "var x;\n" + begins(5001, "x := 1\n") + ".\n"},
      {"an if in begins", 5001, "var x;\n" + begins(5000, "if 1 = 0 then x := 1\n") + ".\n"},
      {"procedures in begins", 5001,
       "var x;\nprocedure p;\nprocedure q;\n" + begins(4999, "x := 1\n") + ";\n" +
           begins(1, "x := 2") + ";\n" + begins(1, "call p\n") + ".\n"},
  };
  for (const Case& c : over) {
    SCOPED_TRACE(c.what);
    MemoryResult r = run_source(c.src);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.console, "\nprogram nested too deeply (more than 5000 levels)\n"))
        << r.console.substr(r.console.size() - 200);
  }
}

TEST(Nesting, CodeAndErrorLimitsEndOtherDeepNesting) {
  // Every if costs code, and every block below level 3 costs error 32.
  MemoryResult r = run_source("var x;\n" + repeat("if x = 0 then\n", 200000));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.console, "\nprogram too long"));
  r = run_source(repeat("procedure ;\n", 200000));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.console, "-32\n")) << r.console;
  EXPECT_EQ(r.tabsym, "");
}

TEST(Limits, OneMegabyteLinesStopAtTheLineLimit) {
  for (const char* unit : {"(", "begin "}) {
    SCOPED_TRACE(unit);
    MemoryResult r = run_source(repeat(unit, (1 << 20) / static_cast<int>(std::strlen(unit))));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.console, "\nsource line too long (more than 4095 characters)\n"));
    EXPECT_EQ(r.tabsym, "");
  }
}

TEST(Limits, HundredIdentifiersFitTheTableAndTheNextStops) {
  std::string decl = "var v1";
  for (int k = 2; k <= 100; ++k) decl += ", v" + std::to_string(k);
  MemoryResult r = run_source(decl + ";\nbegin v100 := 100 end.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.console, "START PL/0\n100\n END PL/0\n"));

  r = run_source(decl + ", v101;\nbegin end.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.console, "\ntoo many identifiers (more than 100 in scope)\n"))
      << r.console;
  EXPECT_EQ(r.tabsym, "");
}

TEST(Limits, ScopesThatCloseGiveTheirSlotsBack) {
  // Two procedures of 60 variables each never hold more than 61 entries.
  std::string vars = "var a1";
  for (int k = 2; k <= 60; ++k) vars += ", a" + std::to_string(k);
  std::string src = "procedure p;\n" + vars + ";\nbegin a60 := 1 end;\n" + "procedure q;\n" + vars +
                    ";\nbegin a60 := 2 end;\n" + "begin call p; call q end.\n";
  MemoryResult r = run_source(src);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.console, "START PL/0\n1\n2\n END PL/0\n"));
}

// x := 0; while 1 = 1 do x := x + 1: jmp, int, lit and sto (printing 0),
// then rounds of nine steps, the eighth of which prints the round's number:
// step 9r + 3 prints r.
const char* const counting = "var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n";
std::string last_printed_after(unsigned long steps) {
  return steps < 4 ? "START PL/0\n" : "\n" + std::to_string((steps - 3) / 9) + "\n";
}

TEST(Limits, StepBudgetEndsAnEndlessLoopAfterItsLastStep) {
  // 30 steps end with the store of 3, 31 with the jmp after it.
  for (unsigned long budget : {29ul, 30ul, 31ul}) {
    SCOPED_TRACE(budget);
    RunOptions opt;
    opt.step_budget = budget;
    MemoryResult r = run_source(counting, opt);
    EXPECT_EQ(r.status, 124);
    EXPECT_TRUE(ends_with(r.console, std::string("START PL/0\n0\n1\n2\n") +
                                         (budget >= 30 ? "3\n" : "") + "step budget used up\n"))
        << r.console;
  }
}

TEST(Limits, StepBudgetIsExactOnEveryLoopAroundTheClocksPeriod) {
  // The fast loops count in windows of CLOCK_STEPS steps between looks at
  // the clock: budgets at and around multiples of that period end after
  // exactly their last step on all three loops.
  constexpr unsigned long P = CLOCK_STEPS;
  for (unsigned long budget : {1ul, 2ul, 3ul, 4ul, P - 1, P, P + 1, 2 * P - 1, 2 * P, 3 * P}) {
    for (Engine engine : {Engine::reference, Engine::fast, Engine::native}) {
      SCOPED_TRACE(testing::Message() << budget << " steps, loop " << static_cast<int>(engine));
      RunOptions opt;
      opt.step_budget = budget;
      opt.engine = engine;
      MemoryResult r = run_source(counting, opt);
      EXPECT_EQ(r.status, 124);
      EXPECT_TRUE(ends_with(r.console, last_printed_after(budget) + "step budget used up\n"))
          << r.console.substr(r.console.size() > 80 ? r.console.size() - 80 : 0);
    }
  }
}

TEST(Limits, StepBudgetEndsAnEndlessLoop) {
  RunOptions opt;
  opt.step_budget = 1000;
  MemoryResult r = run_source("var x;\nbegin while 1 = 1 do x := x + 1 end.\n", opt);
  EXPECT_EQ(r.status, 124);
  EXPECT_TRUE(ends_with(r.console, "\nstep budget used up\n"));
  EXPECT_FALSE(r.tabsym->empty());
}

TEST(Limits, StackOverflowFoundAtTheExactCell) {
  // Frame k of p ends at cell 5 + 3k and its last expression needs six
  // cells more: 162 frames fit; from 163 on that expression overflows, and
  // the call that would make frame 165 finds no room for its links.
  for (int n = 158; n <= 167; ++n) {
    SCOPED_TRACE(n);
    std::string src = "var n, x;\nprocedure p;\nbegin n := n - 1; if n > 0 then call p;\n" +
                      std::string("x := 1 + (1 + (1 + (1 + (1 + 1)))) end;\n") +
                      "begin n := " + std::to_string(n) + "; call p end.\n";
    MemoryResult r = run_source(src);
    std::string run = r.console.substr(r.console.find("START PL/0\n"));
    std::string want = "START PL/0\n" + std::to_string(n) + "\n";
    for (int k = n - 1; k >= 0 && k >= n - 164; --k) want += std::to_string(k) + "\n";
    if (n <= 162) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(run, want + repeat("6\n", n) + " END PL/0\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(run, want + "stack overflow (more than 500 cells)\n");
    }
  }
}

TEST(Signals, ASignalDuringCompilationDecidesTheStatusWhicheverWayItEnds) {
  struct Case {
    const char* what;
    std::string src, ending;
  };
  const Case cases[] = {
      {"errors, no run", "var x;\nbegin x := 1 +; end.\n", "  1 error(s) in PL/0 program"},
      {"program incompleted", "var x;\nbegin x := 1", "program incompleted"},
      {"31st error", "var x;\nbegin\n" + repeat("x = 1;\n", 31), "-13\n"},
      {"line too long", std::string(5000, ' '), "(more than 4095 characters)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volatile std::sig_atomic_t sig = 15;
    RunOptions opt;
    opt.interrupt = &sig;
    MemoryResult r = run_source(c.src, opt);
    EXPECT_EQ(r.status, 143);
    EXPECT_TRUE(ends_with(r.console, c.ending)) << r.console;
  }
}

TEST(Memory, OutOfMemoryIsAMessageAndAStatusWithTheOutputKept) {
  // The allocation fails while the second line is read.
  struct Tight : MemoryPlatform {
    int reads = 0;
    long read_source(char* buf, std::size_t cap) override {
      if (++reads == 2) throw std::bad_alloc();
      return MemoryPlatform::read_source(buf, cap < 7 ? cap : 7);
    }
  } pf;
  pf.stdin_bytes = "p";
  pf.files["p"] = "var x;\nbegin x := 1 end.\n";
  EXPECT_EQ(run(pf).status, STATUS_MEMORY);
  EXPECT_TRUE(ends_with(pf.out.text, ":        var x;\n       \nout of memory\n")) << pf.out.text;
  EXPECT_EQ(pf.listing(), "");
}

TEST(ListingFaults, AFailedListingWriteEndsWithStatus3AfterTheRun) {
  const char* src = "var x;\nbegin x := 4 end.\n";
  MemoryPlatform pf;
  pf.stdin_bytes = "p";
  pf.files["p"] = src;
  pf.listing_write_error = ENOSPC;
  EXPECT_EQ(run(pf).status, 3);
  EXPECT_EQ(pf.out.text, run_source(src).console);  // the transcript is unchanged
}

TEST(SourceFaults, ReadFailingLaterEndsWithAMessage) {
  MemoryPlatform pf;
  pf.stdin_bytes = "p";
  pf.files["p"] = "var x;\nbegin x := 1 end.\n";
  pf.fail_after = 10;
  EXPECT_EQ(run(pf).status, 2);
  EXPECT_TRUE(ends_with(pf.out.text, "       var x;\n       beg\ncannot read the source file\n"))
      << pf.out.text;
  EXPECT_EQ(pf.listing(), "");
}

TEST(SourceFaults, ChunkBoundariesChangeNothing) {
  const std::string src = "var x;\r\nbegin x := 1; x := x + 1 end.\r\n\x1a junk";
  MemoryResult whole = run_source(src);
  for (std::size_t chunk : {1, 2, 3, 7}) {
    SCOPED_TRACE(chunk);
    MemoryPlatform pf;
    pf.stdin_bytes = "prog.pl0\n";
    pf.files["prog.pl0"] = src;
    pf.chunk = chunk;
    EXPECT_EQ(run(pf).status, whole.status);
    EXPECT_EQ(pf.out.text, whole.console);
    EXPECT_EQ(pf.listing(), whole.tabsym);
  }
}

TEST(Console, FileOutputIsNotFlushedPerLine) {
  const char* src = "var i;\nbegin i := 0; while i < 2000 do i := i + 1 end.\n";
  MemoryPlatform file;
  file.stdin_bytes = "p";
  file.files["p"] = src;
  EXPECT_EQ(run(file).status, 0);
  EXPECT_LT(file.out.writes, 10u);

  MemoryPlatform tty;
  tty.terminal = true;
  tty.stdin_bytes = "p";
  tty.files["p"] = src;
  EXPECT_EQ(run(tty).status, 0);
  EXPECT_EQ(tty.out.text, file.out.text);
  EXPECT_GT(tty.out.writes, 2000u);  // every stored value as it is stored
}

TEST(Console, PromptIsWrittenBeforeTheNameIsRead) {
  struct Watch : MemoryPlatform {
    std::string seen;
    long read_stdin(char* buf, std::size_t cap) override {
      if (seen.empty()) seen = out.text;
      return MemoryPlatform::read_stdin(buf, cap);
    }
  } pf;
  pf.stdin_bytes = "missing";
  EXPECT_EQ(run(pf).status, 255);
  EXPECT_EQ(pf.seen, "Zadej jmeno souboru obsahujiciho zdrojovy text: ");
}

// A program that stores two values and then loops until its step budget
// runs out: what had the sink received before the end of the run?
struct LatencyRun {
  struct Sink : StringSink {
    std::vector<std::string> each;  // every write on its own
    int write(const char* data, std::size_t n) override {
      each.emplace_back(data, n);
      return StringSink::write(data, n);
    }
  };
  struct Platform : MemoryPlatform {
    Sink sink;
    pl0::Sink& console() override { return sink; }
  };

  explicit LatencyRun(long long step_ms) {
    pf.clock.step_ms = step_ms;
    pf.stdin_bytes = "p";
    pf.files["p"] = "var x;\nbegin x := 1; x := 2; while 1 = 1 do end.\n";
    RunOptions opt;
    opt.step_budget = 500000;
    status = run(pf, opt).status;
  }
  Platform pf;
  int status;
};

TEST(Console, OutputWaitsNoLongerThanALatencyWhileTheMachineRuns) {
  // Each reading of the clock moves it on by 30 ms: the values go out
  // during the run, in a write of their own.
  LatencyRun moving(30);
  EXPECT_EQ(moving.status, 124);
  const std::vector<std::string>& each = moving.pf.sink.each;
  ASSERT_GE(each.size(), 3u);
  EXPECT_TRUE(ends_with(each[1], "no error in PL/0 program\nSTART PL/0\n"));  // before the run
  EXPECT_EQ(each[2], "1\n2\n");
  EXPECT_EQ(each.back(), "step budget used up\n");

  // A clock that stands still: the values wait for the end of the run.
  LatencyRun still(0);
  ASSERT_EQ(still.pf.sink.each.size(), 3u);
  EXPECT_EQ(still.pf.sink.each[2], "1\n2\nstep budget used up\n");
}

// What waits in the buffer goes out at the first tick LATENCY_MS or more
// after the tick that first saw it, and not before.
TEST(Console, TickWritesOutAtTheLatencyLimitAndAfter) {
  struct Case {
    long long after_ms;  // from the tick that first saw the bytes
    bool written;
  };
  const Case cases[] = {
      {0, false},
      {Console::LATENCY_MS - 1, false},
      {Console::LATENCY_MS, true},
      {Console::LATENCY_MS + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after_ms);
    StringSink sink;
    FakeClock clock;
    clock.ms = 5000;
    Console con(sink, false, clock);
    con.put("1\n");
    con.tick();  // starts the wait
    clock.ms += c.after_ms;
    con.tick();
    EXPECT_EQ(sink.text, c.written ? "1\n" : "");
    if (!c.written) continue;
    // A write starts the next wait afresh, at the tick that sees new bytes.
    con.put("2\n");
    con.tick();
    clock.ms += Console::LATENCY_MS - 1;
    con.tick();
    EXPECT_EQ(sink.text, "1\n");
    clock.ms += 1;
    con.tick();
    EXPECT_EQ(sink.text, "1\n2\n");
  }
}

// Once a write fails (standard error full, or gone), the console writes
// nothing more, and every later flush answers the same failure: the first
// message's write fails, the later ones go nowhere, also when a line ends
// on a terminal, the buffer fills or the latency passes.
TEST(Console, NothingIsWrittenAfterOneFailedWrite) {
  struct FailsOnce : Sink {
    std::string text;
    int writes = 0;
    int write(const char* data, std::size_t n) override {
      if (++writes == 1) return STATUS_OUTPUT;
      text.append(data, n);
      return 0;
    }
  };
  // The status of the stop that f ends in, 0 for none.
  auto stop_of = [](auto f) {
    try {
      f();
    } catch (const Stop& s) {
      return s.status;
    }
    return 0;
  };
  for (bool line_mode : {false, true}) {
    SCOPED_TRACE(line_mode ? "a terminal" : "a file");
    FailsOnce sink;
    FakeClock clock;
    Console con(sink, line_mode, clock);
    con.put("first message");
    EXPECT_EQ(con.flush_quietly(), STATUS_OUTPUT);
    con.put("second message");
    EXPECT_EQ(con.flush_quietly(), STATUS_OUTPUT);
    EXPECT_EQ(stop_of([&] { con.put("third message\n"); }), line_mode ? STATUS_OUTPUT : 0);
    EXPECT_EQ(stop_of([&] { con.value(7); }), line_mode ? STATUS_OUTPUT : 0);
    EXPECT_EQ(stop_of([&] { con.put(std::string(Console::BUFFER_SIZE, 'x').c_str()); }),
              STATUS_OUTPUT);
    con.put("fourth message");
    con.tick();
    clock.ms += Console::LATENCY_MS;
    EXPECT_EQ(stop_of([&] { con.tick(); }), STATUS_OUTPUT);
    EXPECT_EQ(stop_of([&] { con.flush(); }), STATUS_OUTPUT);
    EXPECT_EQ(sink.writes, 1);
    EXPECT_EQ(sink.text, "");
  }
}

TEST(Runs, EachRunStartsFromZero) {
  // The stale cell of a fresh frame reads 0 in every run, not last run's 9.
  const char* src = "var r;\nprocedure p; var v; begin r := v; v := 9 end;\nbegin call p end.\n";
  MemoryResult first = run_source(src);
  MemoryResult second = run_source(src);
  EXPECT_EQ(first.console, second.console);
  EXPECT_TRUE(ends_with(first.console, "START PL/0\n0\n9\n END PL/0\n"));
}

}  // namespace
}  // namespace pl0

// How a session ended, said once (driver/result.h): a session that ends
// each way, with the result and the words every front end takes from it;
// the exit status pl0run gives and the playground shows (the table of
// reported_status, then the playground's session on programs that end
// each way, a whole run stopped at its step limit among them).
#include "driver/result.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "base/limits.h"
#include "base/status.h"
#include "driver/run.h"
#include "tests/support/memory_platform.h"
#include "web/session.h"

namespace pl0 {
namespace {

// Repeats a statement often enough to pass a limit, with n = 0 giving an empty string. The counts
// in the cases leave a margin: "x = 1;" gives two compile errors, as the case "compile errors"
// shows, so 20 copies could give 40 and the 31st comes in the 16th copy; "x := 1 / 0;" gives one
// run-time error each time it runs, so 40 copies are enough.
std::string lines(const char* line, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += line;
  return out;
}

// A source read whole; the allocation fails at the second read.
struct Tight : MemoryPlatform {
  int reads = 0;
  long read_source(char* buf, std::size_t cap) override {
    if (++reads == 2) throw std::bad_alloc();
    // At most 7 bytes are handed out per read, so even a short source needs a second read to reach
    // the throw. A smaller cap is kept as it is, so the caller's buffer is never overrun.
    return MemoryPlatform::read_source(buf, cap < 7 ? cap : 7);
  }
};

TEST(SessionResult, TellsEachWayASessionEndsAndWordsIt) {
  // The first two names are the options the limit's words point to, the third is what the counted
  // bytes are called, as in "3 bytes of output".
  const LIMITNAMES pl0run{"--max-steps", "--max-output", "output"};
  // The condition always holds, so only a limit ends this program.
  const std::string loop = "var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n";
  struct Case {
    const char* what;
    std::string src;
    // Gets the platform as well as the options, because some endings come from outside the
    // program: a missing file, a console that fails, a pending signal.
    std::function<void(MemoryPlatform&, SessionOptions&)> set;
    Ending ended;
    // status is how the session itself stopped, reported also weighs the errors: a division by
    // zero that runs on to the end has status 0 but reports STATUS_RUN_ERROR. errors can exceed
    // the sum of the two kinds: a full code store and a source that ends early count 0, 0 and 1.
    int status, reported, compile_errors, run_errors, errors;
    const char* words;  // the playground's, before "exit status N"
    const char* limit;  // pl0run's line after "pl0run: FILE: "
  };
  auto none = [](MemoryPlatform&, SessionOptions&) {};
  const Case cases[] = {
      {"an end", "var x;\nbegin x := 1 end.\n", none, Ending::end, 0, 0, 0, 0, 0, "", ""},
      {"a division by zero", "var x;\nbegin x := 1 / 0; x := 2 end.\n", none, Ending::end, 0,
       STATUS_RUN_ERROR, 0, 1, 1, "run-time error", ""},
      {"one compile error", "var x;\nbegin y := 1 end.\n", none, Ending::compile_errors, 0,
       STATUS_COMPILE_ERRORS, 1, 0, 1, "1 compile error, not run", ""},
      {"compile errors", "var x;\nbegin x = 1 end.\n", none, Ending::compile_errors, 0,
       STATUS_COMPILE_ERRORS, 2, 0, 2, "2 compile errors, not run", ""},
      {"the 31st compile error", "var x;\nbegin\n" + lines("x = 1;\n", 20) + "x := 1 end.\n", none,
       Ending::error_limit, STATUS_FATAL, STATUS_COMPILE_ERRORS, 31, 0, 31,
       "31 compile errors, not run", ""},
      {"the 31st error while running",
       "var x;\nbegin\n" + lines("x := 1 / 0;\n", 40) + "x := 1 end.\n", none, Ending::error_limit,
       STATUS_FATAL, STATUS_RUN_ERROR, 0, 31, 31, "run-time error", ""},
      {"a full code store", "var x;\nbegin\n" + lines("x := 1;\n", 120) + "x := 1 end.\n", none,
       Ending::stopped, STATUS_FATAL, STATUS_FATAL, 0, 0, 1, "stopped: program too long", ""},
      {"a stack overflow", "procedure p;\nbegin call p end;\ncall p.\n", none, Ending::stack,
       STATUS_FATAL, STATUS_RUN_ERROR, 0, 1, 1, "run-time error", ""},
      {"the source's early end", "var x;\nbegin x := 1\n", none, Ending::incomplete,
       STATUS_INCOMPLETE, STATUS_INCOMPLETE, 0, 0, 1, "the source ended too early", ""},
      {"the step limit", loop, [](MemoryPlatform&, SessionOptions& o) { o.step_budget = 5; },
       Ending::step_limit, STATUS_BUDGET, STATUS_BUDGET, 0, 0, 0,
       "step limit: stopped after 5 steps, the limit of --max-steps",
       "stopped after 5 steps, the limit of --max-steps"},
      {"a step limit of one", loop, [](MemoryPlatform&, SessionOptions& o) { o.step_budget = 1; },
       Ending::step_limit, STATUS_BUDGET, STATUS_BUDGET, 0, 0, 0,
       "step limit: stopped after 1 step, the limit of --max-steps",
       "stopped after 1 step, the limit of --max-steps"},
      {"the output limit", "var a;\nbegin a := 1; a := 22; a := 333 end.\n",
       [](MemoryPlatform&, SessionOptions& o) {
         o.values_only = true;
         // With a line end after each value, 1 takes 2 bytes and 22 would bring the total to 5, so
         // the limit is passed at the second value.
         o.max_output = 3;
       },
       Ending::output_limit, STATUS_OUTPUT_LIMIT, STATUS_OUTPUT_LIMIT, 0, 0, 0,
       "output limit: stopped after 3 bytes of output, the limit of --max-output",
       "stopped after 3 bytes of output, the limit of --max-output"},
      // The step limit ends the run; writing out what waits passes the
      // output limit: the status and the limit's words are the output's.
      {"the output limit after the step limit", loop,
       [](MemoryPlatform&, SessionOptions& o) {
         // Enough steps for far more than 10 bytes of values. This is the one case where ended and
         // status name different limits: the status words follow ended, the limit's line follows
         // status.
         o.step_budget = 1000;
         o.values_only = true;
         o.max_output = 10;
       },
       Ending::step_limit, STATUS_OUTPUT_LIMIT, STATUS_OUTPUT_LIMIT, 0, 0, 0,
       "step limit: stopped after 1000 steps, the limit of --max-steps",
       "stopped after 10 bytes of output, the limit of --max-output"},
      {"a signal", "var x;\nbegin x := 1 end.\n",
       [](MemoryPlatform& pf, SessionOptions& o) {
         // The signal is already pending when the session starts, so the case does not depend on
         // timing. The option points into pf, which therefore has to outlive the run.
         pf.interrupted = 15;
         o.interrupt = &pf.interrupted;
       },
       Ending::signal, STATUS_SIGNAL_BASE + 15, STATUS_SIGNAL_BASE + 15, 0, 0, 0, "", ""},
      {"a console that cannot be written", "var x;\nbegin x := 1 end.\n",
       [](MemoryPlatform& pf, SessionOptions&) { pf.out.fail_after = 0; }, Ending::unwritten,
       STATUS_OUTPUT, STATUS_OUTPUT, 0, 0, 0, "", ""},
      {"a file that cannot be opened", "",
       [](MemoryPlatform& pf, SessionOptions&) { pf.files.clear(); }, Ending::no_file,
       STATUS_NO_FILE, STATUS_NO_FILE, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each case, so that a cleared file table or a failing console does not
    // reach the next one.
    MemoryPlatform pf;
    pf.files["p"] = c.src;
    SessionOptions options;
    // Must come after the source is stored: the case of the file that cannot be opened clears the
    // file table, and storing p later would bring the file back.
    c.set(pf, options);
    const SessionResult r = run_file(pf, "p", options);
    EXPECT_EQ(r.ended, c.ended);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.reported, c.reported);
    EXPECT_EQ(r.compile_errors, c.compile_errors);
    EXPECT_EQ(r.run_errors, c.run_errors);
    EXPECT_EQ(r.errors, c.errors);
    const RESULTWORDS w = words(r, pl0run);
    EXPECT_EQ(w.status, c.words);
    EXPECT_EQ(w.limit, c.limit);
    // Only the step limit has an end of its own; every other ending gets the same words, even a
    // program that never ran. A limit of 1 takes the singular "step".
    EXPECT_EQ(w.end, c.ended == Ending::step_limit
                         ? "the step limit of " + std::to_string(r.max_steps) +
                               (r.max_steps == 1 ? " step" : " steps")
                         : "the main program returned");
    if (c.ended != Ending::output_limit) {
      // Final values are there exactly when the run reached its end. This can be tested by
      // emptiness because both programs that end this way declare x.
      EXPECT_EQ(r.final.empty(), c.ended != Ending::end);  // the output limit may cut an end
    }
  }

  // Kept out of the table, whose loop makes a plain MemoryPlatform. The first line of the source
  // is exactly 7 bytes, so the first read delivers it and the second throws; run_file has to turn
  // the exception into a result instead of letting it through.
  Tight tight;
  tight.files["p"] = "var x;\nbegin x := 1 end.\n";
  const SessionResult r = run_file(tight, "p");
  EXPECT_EQ(r.ended, Ending::memory);
  EXPECT_EQ(r.reported, STATUS_MEMORY);
  EXPECT_EQ(r.stop.message, "out of memory");
  EXPECT_EQ(words(r).status, "out of memory");
}

// Where the session's stop was and what the run left: the stop at its
// place, the main program's variables only at the end, and each front
// end's names in the limit's words.
TEST(SessionResult, KeepsTheStopTheFinalValuesAndNamesTheLimits) {
  MemoryPlatform pf;
  pf.files["p"] = "var x;\nbegin\n  x := 7\nend.\n";
  SessionResult r = run_file(pf, "p");
  ASSERT_EQ(r.final.size(), 1u);
  EXPECT_EQ(r.final[0].name, "x");
  EXPECT_EQ(r.final[0].value, 7);
  EXPECT_TRUE(r.stop.message.empty());

  pf.files["p"] = "procedure p;\nbegin call p end;\ncall p.\n";
  r = run_file(pf, "p");
  EXPECT_TRUE(r.stop.running);
  EXPECT_EQ(r.stop.at.line, 2);
  EXPECT_EQ(r.stop.message, "stack overflow (more than " + std::to_string(STACK_SIZE) + " cells)");

  SessionOptions limited;
  limited.values_only = true;
  // One byte is less than the value 12 needs, and it also makes the words use the singular "byte".
  limited.max_output = 1;
  pf.files["p"] = "var x;\nbegin x := 12 end.\n";
  r = run_file(pf, "p", limited);
  EXPECT_EQ(words(r, {"--max-steps", "--max-output", "stored values"}).limit,
            "stopped after 1 byte of stored values, the limit of --max-output");
  // Without names the part about the option is dropped and the bytes are called "output" again.
  EXPECT_EQ(words(r).limit, "stopped after 1 byte of output");
}

TEST(ReportedStatus, FollowsTheErrorsOfEachKind) {
  struct Case {
    int status, compile_errors, run_errors, want;
  };
  // Errors replace STATUS_OK, but not every other status. STATUS_FATAL becomes a compile error
  // only when the count is above ERROR_LIMIT; with 2 errors something else stopped the compiler
  // and the status stays. STATUS_INCOMPLETE stays even with an error counted.
  const Case cases[] = {
      {STATUS_OK, 0, 0, STATUS_OK},
      {STATUS_OK, 3, 0, STATUS_COMPILE_ERRORS},
      {STATUS_OK, 0, 1, STATUS_RUN_ERROR},
      {STATUS_FATAL, 0, 1, STATUS_RUN_ERROR},                     // a stack overflow
      {STATUS_FATAL, ERROR_LIMIT + 1, 0, STATUS_COMPILE_ERRORS},  // the 31st error
      {STATUS_FATAL, 2, 0, STATUS_FATAL},                         // program too long
      {STATUS_INCOMPLETE, 1, 0, STATUS_INCOMPLETE},               // the source ended early
      {STATUS_BUDGET, 0, 0, STATUS_BUDGET},                       // the step limit
      {STATUS_NO_FILE, 0, 0, STATUS_NO_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.compile_errors) + " " +
                 std::to_string(c.run_errors));
    EXPECT_EQ(reported_status(c.status, c.compile_errors, c.run_errors), c.want);
  }
}

TEST(ReportedStatus, ThePlaygroundsSessionGivesPl0runsStatuses) {
  struct Case {
    const char* what;
    const char* src;
    // 0 sets no limit: the stack overflow runs until the stack is full.
    unsigned long limit;
    int want;
  };
  const Case cases[] = {
      {"no error", "var x;\nbegin x := 1 end.\n", 0, STATUS_OK},
      {"a warning only", "var x, x;\nbegin x := 1 end.\n", 0, STATUS_OK},
      {"compile errors", "var x;\nbegin x = 1 end.\n", 0, STATUS_COMPILE_ERRORS},
      {"division by zero", "var x;\nbegin x := 1 / 0 end.\n", 0, STATUS_RUN_ERROR},
      {"stack overflow", "procedure p;\nbegin call p end;\ncall p.\n", 0, STATUS_RUN_ERROR},
      {"source ended early", "var x;\nbegin x := 1\n", 0, STATUS_INCOMPLETE},
      {"step limit", "var x;\nbegin while 1 = 1 do x := x + 1 end.\n", 1000, STATUS_BUDGET},
      {"limit not reached", "var x;\nbegin x := 1 end.\n", 1000, STATUS_OK},
  };
  for (const Case& c : cases) {
    // Slices of 7 steps break the run off in many places, the large one lets these programs finish
    // in one go; both must give the same status. The limit counts over all slices: 1000 steps take
    // about 143 slices of 7.
    for (unsigned long slice : {7UL, 1000000UL}) {
      SCOPED_TRACE(std::string(c.what) + ", slice " + std::to_string(slice));
      Session s;
      s.set_step_limit(c.limit);
      s.compile("prog.pl0", c.src);
      unsigned long slices = 0;
      // The bound on slices turns a session that never leaves Phase::running into a failed
      // expectation instead of a hang. After compile errors the first call already returns another
      // phase.
      while (s.run(slice) == Phase::running && ++slices < 100000) {
      }
      // Only compile errors keep a program from running as far as the phase tells; a source that
      // ended early, a run-time error and the step limit all count as finished.
      EXPECT_EQ(s.phase(),
                c.want == STATUS_COMPILE_ERRORS ? Phase::compiled_with_errors : Phase::finished);
      EXPECT_EQ(s.reported_status(), c.want);
      if (c.want == STATUS_BUDGET) {
        // The limit's own words end the transcript, as pl0run's step limit ends its run.
        const std::string& out = s.transcript();
        EXPECT_NE(out.find("step budget used up\n"), std::string::npos);
        EXPECT_EQ(out.find("END PL/0"), std::string::npos);
      }
    }
  }
}

// The playground names no option: its words for the step limit it set,
// and for the endings it shows.
TEST(SessionResult, ThePlaygroundsWordsNameNoOption) {
  struct Case {
    const char* src;
    unsigned long limit;
    const char* status;
    const char* end;
  };
  const Case cases[] = {
      {"var x;\nbegin while 1 = 1 do x := x + 1 end.\n", 1000,
       "step limit: stopped after 1000 steps", "the step limit of 1000 steps"},
      {"var x;\nbegin x := 1 end.\n", 1000, "", "the main program returned"},
      {"var x;\nbegin y := 1 end.\n", 0, "1 compile error, not run", "the main program returned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Session s;
    s.set_step_limit(c.limit);
    s.compile("prog.pl0", c.src);
    // The limit of 1000 steps fits in the first slice of 100000; the bound of 100 only guards
    // against a session that does not end.
    for (int k = 0; k < 100 && s.run(100000) == Phase::running; ++k) {
    }
    EXPECT_EQ(s.words().status, c.status);
    EXPECT_EQ(s.words().end, c.end);
  }
}

}  // namespace
}  // namespace pl0

// The exit status pl0run gives and the playground shows: the table of
// reported_status, then the playground's session on programs that end each
// way, a whole run stopped at its step limit among them.
#include <gtest/gtest.h>

#include <string>

#include "base/limits.h"
#include "base/status.h"
#include "driver/run.h"
#include "web/session.h"

namespace pl0 {
namespace {

TEST(ReportedStatus, FollowsTheErrorsOfEachKind) {
  struct Case {
    int status, compile_errors, run_errors, want;
  };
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
    for (unsigned long slice : {7UL, 1000000UL}) {
      SCOPED_TRACE(std::string(c.what) + ", slice " + std::to_string(slice));
      Session s;
      s.set_step_limit(c.limit);
      s.compile("prog.pl0", c.src);
      unsigned long slices = 0;
      while (s.run(slice) == Phase::running && ++slices < 100000) {
      }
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

}  // namespace
}  // namespace pl0

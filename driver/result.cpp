/*
 * Turns the outcome of a session into the exit status and the short phrases that front ends show.
 * Both functions only read what they are given, and the phrases are built from shared pieces, so
 * that a limit is worded alike wherever it appears.
 */
#include "driver/result.h"

#include "base/limits.h"

namespace pl0 {

namespace {

// "1 step", "5 steps".
std::string counted(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "stopped after 5 steps", and ", the limit of OPTION" when an option set it.
std::string stopped_after(const std::string& what, const char* option) {
  std::string out = "stopped after " + what;
  if (option != nullptr) out += std::string(", the limit of ") + option;
  return out;
}

}  // namespace

// Only STATUS_OK and STATUS_FATAL are refined, and errors while running come before compile
// errors. A fatal stop after 3 compile errors stays STATUS_FATAL, while one after 31 becomes
// STATUS_COMPILE_ERRORS, because there the errors themselves ended the session.
int reported_status(int status, int compile_errors, int run_errors) {
  if (status != STATUS_OK && status != STATUS_FATAL) return status;
  if (run_errors > 0) return STATUS_RUN_ERROR;
  if (compile_errors > 0 && (status == STATUS_OK || compile_errors > ERROR_LIMIT)) {
    return STATUS_COMPILE_ERRORS;
  }
  return status;
}

RESULTWORDS words(const SessionResult& r, const LIMITNAMES& names) {
  const std::string steps = counted(r.max_steps, "step", "steps");
  const std::string at_step_limit = stopped_after(steps, names.steps);
  const std::string at_output_limit =
      stopped_after(counted(r.max_output, "byte", "bytes") + " of " + names.counted, names.output);
  const std::string not_run = counted(static_cast<unsigned long long>(r.compile_errors),
                                      "compile error", "compile errors") +
                              ", not run";
  RESULTWORDS w;
  w.end = "the main program returned";
  switch (r.ended) {
    case Ending::end:
      // A division by zero is counted but lets the program reach its end, so the count has to be
      // looked at here too.
      if (r.run_errors > 0) w.status = "run-time error";
      break;
    case Ending::compile_errors: w.status = not_run; break;
    case Ending::error_limit: w.status = r.running ? "run-time error" : not_run; break;
    case Ending::stack: w.status = "run-time error"; break;
    case Ending::stopped: w.status = "stopped: " + r.stop.message; break;
    case Ending::incomplete: w.status = "the source ended too early"; break;
    case Ending::memory: w.status = "out of memory"; break;
    case Ending::step_limit:
      w.status = "step limit: " + at_step_limit;
      w.end = "the step limit of " + steps;
      break;
    case Ending::output_limit: w.status = "output limit: " + at_output_limit; break;
    case Ending::going:
    case Ending::signal:
    case Ending::unwritten:
    case Ending::no_file: break;
  }
  // The output limit can also be passed while the console is written out after the step limit
  // ended the run; w.status then names the step limit and w.limit the output limit.
  if (r.status == STATUS_OUTPUT_LIMIT) {
    w.limit = at_output_limit;
  } else if (r.ended == Ending::step_limit) {
    w.limit = at_step_limit;
  }
  return w;
}

}  // namespace pl0

// driver/result.h: how a session ended, said once. SessionCore hands back
// one SessionResult (driver/run.h): the exit status, the errors of each
// kind, what ended the session and its stop; words() words it. pl0,
// pl0run, pl0check and the playground read the result, so that none of
// them counts errors, or words a limit, of its own.
#pragma once
#include <string>
#include <vector>

#include "base/status.h"
#include "diagnostics/report.h"
#include "driver/final_state.h"

namespace pl0 {

// What ended a session. ORDER ENDINGS: the playground takes the names from
// this list (the generated module), so a new ending is named there too.
//   going           nothing yet: compiled without errors, the run to come
//                   or between two of the playground's slices
//   end             the program ran to its end (a division by zero does
//                   not stop it)
//   compile_errors  compiled with errors, not run
//   error_limit     the 31st error, while compiling or while running
//   stopped         a limit of the compiler, with its message: the code
//                   store, the nesting, the length of a line
//   stack           the machine's stack overflowed
//   incomplete      the source ended too early, or could not be read
//   step_limit      the run used up its steps
//   output_limit    the output passed its limit
//   memory          memory ran out
//   signal          a signal asked the session to stop
//   unwritten       the console or TAB.SYM could not be written, or the
//                   console's reader went away
//   no_file         no name was typed, or a file cannot be opened
// clang-format off
#define PL0_ENDING_LIST(X)                                                  \
  X(going) X(end) X(compile_errors) X(error_limit) X(stopped) X(stack)      \
  X(incomplete) X(step_limit) X(output_limit) X(memory) X(signal)           \
  X(unwritten) X(no_file)
// clang-format on

#define PL0_ENDING_ENUMERATOR(x) x,
enum class Ending : int { PL0_ENDING_LIST(PL0_ENDING_ENUMERATOR) };
#undef PL0_ENDING_ENUMERATOR

// What ended a session first, with its status; the status may tell more
// of what came after: the last of the output passed its limit or could
// not be written, or a signal came.
struct SessionResult {
  Ending ended = Ending::going;
  int status = STATUS_OK;    // the exit status, as pl0 ends with it
  int reported = STATUS_OK;  // as pl0run ends with it (reported_status)
  bool running = false;      // the machine had started
  int compile_errors = 0;    // the numbered errors of the compilation
  // The numbered errors while the machine ran, and a fatal stop of the
  // machine (a stack overflow).
  int run_errors = 0;
  // Every error told: the numbered ones, and a fatal stop with a message
  // (the source's early end among them), as pl0run's last line counts them.
  int errors = 0;
  int warnings = 0;  // told to the observer
  // The fatal stop with its message and its place: the line being read, or
  // while running the instruction executed last. The message is empty
  // when the stop printed none, or came before there was a state to place
  // it in.
  REPORT stop;
  // The same stop in the program's words, with the text of its line, as
  // pl0run shows it (driver/stop_words.h): a stack overflow at the call
  // that ran out of room, a limit of the compiler at the symbol compiled.
  REPORT shown_stop;
  // The limits the session had, 0 for none: the steps of the run, the
  // bytes of output.
  unsigned long long max_steps = 0, max_output = 0;
  // The main program's variables, when the run reached its end.
  std::vector<FINALVALUE> final;
};

// The exit status pl0run gives, and the playground shows, for a session
// that ended with status after so many numbered errors while compiling
// and errors or stops while running: 5 after an error while running, 4
// after compile errors (also when the 31st ended the compilation); any
// other status as it is.
int reported_status(int status, int compile_errors, int run_errors);

// How a front end names its limits in the words of a result: the option
// that sets each (none in the playground) and what the output limit counts.
struct LIMITNAMES {
  const char* steps = nullptr;     // "--max-steps"
  const char* output = nullptr;    // "--max-output"
  const char* counted = "output";  // "stored values" for pl0check
};

// A result in words, for each face that shows it.
struct RESULTWORDS {
  // What ended the session, before "exit status N" in the playground:
  // "2 compile errors, not run", "run-time error", "step limit: stopped
  // after 1000 steps", "stopped: program too long"; empty for an end
  // without error, and for the endings that pl0's own messages tell.
  std::string status;
  // The limit that ended the run, as pl0run and pl0check tell it: "stopped
  // after 10 bytes of output, the limit of --max-output" when the output
  // passed its limit (STATUS_OUTPUT_LIMIT), else "stopped after 5 steps,
  // the limit of --max-steps" at the step limit; empty for neither.
  std::string limit;
  // Why the machine stands where the run ended, when no error of the run
  // tells it: "the main program returned", "the step limit of 1000 steps".
  std::string end;
};

// The one wording of a result.
RESULTWORDS words(const SessionResult& r, const LIMITNAMES& names = {});

}  // namespace pl0

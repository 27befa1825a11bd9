// base/stop.h: the one way out of a run before its end.
// A fatal condition throws a Stop carrying the exit status; only the run
// entry catches it, flushes the console and returns the status, so nothing
// deep inside ever ends the process. Outside a run a failure is returned
// as its status (base/status.h).
#pragma once

namespace pl0 {

struct Stop {
  int status;
  // The message of a fatal end, without its line end; empty for none.
  char message[96] = {};
};

[[noreturn]] inline void stop(int status) { throw Stop{status}; }

class Console;

// Every fatal end with a message: starts a new line unless the output
// stands at one, prints the formatted message and stops with status. The
// limits in a message come from base/limits.h, never as literals.
[[noreturn]] void fatal(Console& con, int status, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace pl0

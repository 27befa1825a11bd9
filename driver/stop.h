// driver/stop.h: the one way out of a run before its end.
// A fatal condition throws a Stop carrying the exit status; only the run
// entry catches it, flushes the console and returns the status, so nothing
// deep inside ever ends the process.
#pragma once

namespace pl0 {

struct Stop {
  int status;
};

[[noreturn]] inline void stop(int status) { throw Stop{status}; }

}  // namespace pl0

// driver/run.h: one whole run of the program: prompt, open, compile, list,
// report, run. Everything it touches outside its own state goes through the
// Platform, so a test or a fuzzer can make thousands of runs in one process.
#pragma once
#include <string>

#include "driver/platform.h"
#include "driver/reader.h"

namespace pl0 {

// Returns the exit status; never ends the process itself.
int run(Platform& platform, const RunOptions& options = {});

// The same session for the named file, as if its name had been typed: no
// prompt, and standard input is not read.
int run_file(Platform& platform, const std::string& name, const RunOptions& options = {});

// Told what the console shows only as text, for pl0run's messages.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A numbered error; at is the marked symbol, or while the machine runs
  // the instruction that failed.
  virtual void error(int n, SOURCEPOS at, bool running) = 0;
  // Compilation is over with this many numbered errors; the run follows
  // when there are none.
  virtual void compiled(int errors) = 0;
  // A stop ended the session before its end with status; at is the
  // current symbol, or while running the instruction executed last.
  virtual void stopped(int status, bool running, SOURCEPOS at) = 0;
};

}  // namespace pl0

// driver/run.h: one whole run of the program: prompt, open, compile, list,
// report, run. Everything it touches outside its own state goes through the
// Platform, so a test or a fuzzer can make thousands of runs in one process.
#pragma once
#include "driver/platform.h"

namespace pl0 {

// Returns the exit status; never ends the process itself.
int run(Platform& platform, const RunOptions& options = {});

}  // namespace pl0

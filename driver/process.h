// driver/process.h: what both programs, pl0 and pl0run, do to the real
// process around a run: descriptors 0, 1 and 2 are taken, the stop signals
// are caught, and the run goes on a thread with a stack of its own of known
// size, so that the nesting limit holds under any stack limit of the shell.
#pragma once
#include <csignal>
#include <functional>

#include "base/status.h"

namespace pl0 {

// The signal that asked the run to stop, as the run polls it.
using Interrupt = const volatile std::sig_atomic_t*;

// Runs body on the run's thread and returns its exit status, or
// STATUS_MEMORY when there is no room for the thread's stack.
int run_in_process(const std::function<int(Interrupt)>& body);

}  // namespace pl0

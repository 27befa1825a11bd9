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

// What a program says when there is no room for the run at all: pl0 says
// it on standard output, as it says every stop.
inline constexpr struct NOROOM {
  int fd = 1;
  const char* message = "out of memory\n";
} NO_ROOM_ON_STDOUT{};

// Runs body on the run's thread and returns its exit status, or
// STATUS_MEMORY, after no_room's message, when there is no room for the
// thread's stack.
int run_in_process(const std::function<int(Interrupt)>& body, NOROOM no_room = NO_ROOM_ON_STDOUT);

}  // namespace pl0

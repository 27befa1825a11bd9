// interpreter/loops.h: what the reference loop and the engine share: one
// call of execute (RUN), the check both make before every jmp and cal, and
// the ways a loop can end. Internal to interpreter/.
#pragma once
#include <csignal>

#include "interpreter/interpret.h"

namespace pl0 {

// The highest cell a run may use.
inline constexpr int TOP = STACK_SIZE - 1;

// Jumps and calls between two looks at the console's clock: a few thousand,
// so that output waits hardly longer than Console::LATENCY_MS and the clock
// costs nothing measurable.
inline constexpr unsigned long CLOCK_PERIOD = 4096;

// How a loop ended: the main program returned, a budget ran out, or (the
// reference loop running for the engine) a ret left room for the engine.
enum class Exit { running, finished, budget, room };

// Before every jmp and cal, in both loops: a signal stops the run there, the
// jump budget may refuse the jump, and every CLOCK_PERIOD jumps the console
// writes out what has waited too long. The common case costs a decrement and
// two tests.
struct JUMPCHECK {
  JUMPCHECK(const RunOptions& opt, Console& con);

  // True when the jump budget refuses this jump; the caller has stored its
  // registers, since a signal throws from here.
  bool jumped() { return (--countdown == 0 || *interrupt != 0) && poll(); }
  bool poll();

  Console& con;
  const volatile std::sig_atomic_t* interrupt;
  unsigned long limit;      // jumps allowed in this call of execute
  unsigned long used = 0;   // jumps made up to the last poll
  unsigned long period;     // jumps from the last poll to the next
  unsigned long countdown;  // jumps left until the next poll
};

// One call of execute.
struct RUN {
  RUN(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors, const RunOptions& opt)
      : m(m), store(store), con(con), errors(errors), opt(opt), jumps(opt, con) {}

  MACHINE& m;
  const CODESTORE& store;
  Console& con;
  ErrorSink& errors;
  const RunOptions& opt;
  JUMPCHECK jumps;

  // The reference loop, from the machine's registers: at most steps
  // instructions (0: no limit). Running for the engine (room >= 0), it
  // returns Exit::room after a ret that leaves room cells above the top.
  Exit reference(unsigned long steps, int room);
  // The engine: the whole run (interpreter/engine.cpp), from the machine's
  // registers.
  Exit engine();
  // Native code: the whole run (interpreter/native.cpp), the engine where
  // no native code can be made or entered.
  Exit native();
};

// A push or a frame past the last cell ends the run.
[[noreturn]] void overflow(Console& con);

}  // namespace pl0

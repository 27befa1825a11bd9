// interpreter/loops.h: what the loops of the machine share: one call of
// execute (RUN), with the one count of its steps, and the ways a loop can
// end. Internal to interpreter/.
//
// The reference loop counts each instruction. The engine and the native
// code count a straight run at a time (SHAPE::straight): wherever control
// arrives from elsewhere (a jmp, a cal, a ret, a jpc that jumps), they take
// the straight run of the index it arrives at off their count, and a jpc
// that jumps gives back what it skips of its own. The count left is then
// always the steps that remain less the straight run from where the code
// stands, so it is exact at every instruction, and it goes below 0 just
// where a straight run would not fit in what remains: the loop stops
// there, and the reference loop executes the last steps one at a time.
#pragma once
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <vector>

#include "interpreter/interpret.h"

namespace pl0 {

// The highest cell a run may use.
inline constexpr int TOP = STACK_SIZE - 1;

// Steps between two looks at the console's clock: some tens of thousands,
// so that output waits hardly longer than Console::LATENCY_MS and the clock
// costs nothing measurable.
inline constexpr std::uint64_t CLOCK_STEPS = std::uint64_t{1} << 15;

// How a loop ended: the main program returned, the steps ran out, (the
// reference loop running for a fast loop) a ret left room for it, or (the
// engine running first) the run is hot.
enum class Exit { running, finished, budget, room, hot };

// One call of execute.
struct RUN {
  RUN(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors, const RunOptions& opt,
      unsigned long steps);

  MACHINE& m;
  const CODESTORE& store;
  Console& con;
  ErrorSink& errors;
  const RunOptions& opt;
  const volatile std::sig_atomic_t* interrupt;  // never null
  MADECODE* made;                               // never null
  // The value of m.steps at which this call ends.
  std::uint64_t stop_at;
  // Where the fast loops' window of steps ends, as a value of m.steps: at
  // the latest CLOCK_STEPS after it opened, so that they look at the clock
  // at least that often.
  std::uint64_t window_end = 0;
  // The value of m.steps at which the engine, running first, ends its last
  // window and hands the run to native code (Exit::hot); never where it
  // does not.
  std::uint64_t hot_at = UINT64_MAX;

  // Opens a window at m.steps, for a fast loop that stands at an index
  // whose straight run is straight steps long; returns its count: the
  // window's steps less straight, below 0 when the run does not fit.
  std::int64_t open_window(int straight) {
    window_end = m.steps + std::min({stop_at - m.steps, CLOCK_STEPS,
                                     hot_at > m.steps ? hot_at - m.steps : 0});
    return static_cast<std::int64_t>(window_end - m.steps) - straight;
  }
  // The steps executed when a fast loop's count is left at an index whose
  // straight run is straight steps long.
  std::uint64_t steps_at(std::int64_t left, int straight) const {
    return window_end - static_cast<std::uint64_t>(left + straight);
  }
  // When a fast loop's count went below 0 at an index whose straight run is
  // straight steps long (m.steps stored): the clock is looked at, and the
  // call goes on in the fast loop when the run fits in the steps that
  // remain. When it does not, the reference loop executes those.
  bool next_window(int straight) {
    con.tick();
    return stop_at - m.steps >= static_cast<std::uint64_t>(straight);
  }
  // The engine's window just ended at hot_at: the run moves to native code.
  bool hot() const { return window_end >= hot_at; }
  // A signal stops the run: at a jmp or cal fetched and not executed, the
  // caller having stored the registers.
  [[noreturn]] void signalled() const;

  // The reference loop, from the machine's registers. Running for a fast
  // loop (room >= 0), it returns Exit::room after a ret that leaves room
  // cells above the top, and with rejoin, also at an index rejoin holds
  // where that much room is left.
  Exit reference(int room, const std::vector<bool>* rejoin = nullptr);
  // The engine (interpreter/engine.cpp), from the machine's registers; the
  // reference loop where the shape of the code is not known.
  Exit engine();
  // Native code (interpreter/native.cpp), the engine where no native code
  // can be made or entered.
  Exit native();
  // The engine until the run is hot (opt.hot_steps), then native code, made
  // only then; the engine alone where no native code is built in.
  Exit tiered();
  // The WebAssembly build's module (interpreter/wasm_run.cpp), the engine
  // where the host gives none.
  Exit wasm();
};

// A push or a frame past the last cell ends the run.
[[noreturn]] void overflow(Console& con);

}  // namespace pl0

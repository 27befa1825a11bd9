// interpreter/interpret.h: the stack machine. Owns the stack s, the three
// registers and the count of steps. interpret runs the code store once from
// index 0 until the main program's ret brings p back to 0. Loops of one
// meaning run it: the reference loop (interpret.cpp), written as the
// machine is defined, and the engine (engine.cpp) and the native code
// (native.cpp), which run a translated copy of the code faster and hand the
// run to the reference loop wherever exactness needs it. Every loop counts
// the steps exactly, so a budget of steps ends a run at the same
// instruction on each.
#pragma once
#include <csignal>
#include <cstdint>
#include <memory>

#include "base/console.h"
#include "base/limits.h"
#include "compiler/code.h"
#include "diagnostics/report.h"

namespace pl0 {

struct MACHINE {
  std::int16_t s[STACK_SIZE] = {};  // never cleared within a run
  int p = 0;                        // the next instruction
  int b = 0;                        // base of the current frame
  int t = 0;                        // top of the stack
  // Instructions executed since start: what a step budget counts, and the
  // step number of the last one a trace shows.
  std::uint64_t steps = 0;

  // Registers, link cells and the count as the main program starts (its
  // frame at MAIN_BASE).
  void start();
  // The base of the frame l static levels out from the current one.
  int base(int l) const {
    int b1 = b;
    for (; l > 0; --l) b1 = s[b1];
    return b1;
  }
};

enum class Halt { finished, budget };

// Told about every instruction the reference loop executes: step counts from
// 1 (m.steps), at is the code index of the instruction i and where its
// place in the source, m holds the registers and the stack after it.
struct Tracer {
  virtual ~Tracer() = default;
  virtual void traced(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
                      SOURCEPOS where) = 0;
};

// Which loop runs the machine. All three give the same console, the same
// stack (stale cells included) and the same status.
enum class Engine {
  fastest,    // the engine, then native code once the run is hot
  reference,  // the machine as it is defined, one instruction at a time
  fast,       // the engine: the translated code in one portable loop
  native,     // machine code made at start (x86-64, or a WebAssembly
              // module in that build), else the engine
};

struct WASM_MADE;  // interpreter/wasm_run.cpp

// The code made for a code store while it runs (in the WebAssembly build,
// a module of its own that the host compiled), kept between the calls of
// execute that run the same code, so that a run in slices makes it once.
struct MADECODE {
  MADECODE();
  MADECODE(const MADECODE&) = delete;
  MADECODE& operator=(const MADECODE&) = delete;
  ~MADECODE();
  std::unique_ptr<WASM_MADE> wasm;
};

// Steps the fastest loop runs on the engine before it makes native code:
// a run that ends sooner pays nothing for making it.
inline constexpr unsigned long HOT_STEPS = 1ul << 15;

// Limits of one run of the machine that pl0run, tests and fuzzers set.
struct RunOptions {
  Engine engine = Engine::fastest;
  // Set to a signal number from outside to stop the running machine at the
  // next jump or call; null when nothing can interrupt.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // The step budget: instructions the whole run may execute (interpret),
  // 0 for no limit. Every loop counts it exactly and runs as fast with it
  // as without.
  unsigned long step_budget = 0;
  // Told about every instruction executed; with a tracer the whole run goes
  // through the reference loop.
  Tracer* tracer = nullptr;
  // Engine::fastest: the steps of one call of execute on the engine before
  // the run moves to native code, where the engine's count next runs out.
  unsigned long hot_steps = HOT_STEPS;
  // Where the code made for the store is kept between calls of execute;
  // null: each call makes its own.
  MADECODE* made = nullptr;
};

// Executes at most steps instructions (0: no limit) from the machine's
// registers, counting them in m.steps, and leaves the registers and cells
// as they stand: Halt::budget when the steps ran out first. Every loop
// stops after the same instruction with the same stack. Division by zero
// stores the registers and reports error 31 to errors (the reader, which
// marks and counts it as any other); a stack overflow or a signal ends the
// run. With a tracer the run goes through the reference loop, else through
// the loop opt.engine names (the fastest: the reference loop for a few
// steps, where translating costs more).
Halt execute(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
             const RunOptions& opt, unsigned long steps);

// True when Engine::native runs this code store as machine code: native
// code is built in (x86-64 with PL0_NATIVE), the code has the shape it
// plans for, and the system gives memory that may run.
bool native_code(const CODESTORE& store);

// The run's opening: "START PL/0", everything printed so far written out,
// the registers set for the main program.
void begin_run(MACHINE& m, Console& con);
// The run's end after the last slice: " END PL/0", or when the step budget
// was used up "step budget used up" and a stop with STATUS_BUDGET.
void end_run(Halt how, Console& con);

// The whole run: begin_run, the machine to its end or to the end of the
// step budget, end_run.
void interpret(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
               const RunOptions& opt);

}  // namespace pl0

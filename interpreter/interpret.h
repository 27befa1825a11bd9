// interpreter/interpret.h: the stack machine. Owns the stack s and the three
// registers. interpret runs the code store once from index 0 until the main
// program's ret brings p back to 0. Two loops run it with one meaning: the
// reference loop (interpret.cpp), written as the machine is defined, and the
// engine (engine.cpp), which runs a translated copy of the code faster and
// hands the run to the reference loop wherever exactness needs it.
#pragma once
#include <csignal>
#include <cstdint>

#include "base/console.h"
#include "base/limits.h"
#include "compiler/code.h"
#include "diagnostics/report.h"

namespace pl0 {

struct MACHINE {
  // The main program's frame: its links, then its variables from
  // MAIN_BASE + FRAME_LINKS on.
  static constexpr int MAIN_BASE = 1;

  std::int16_t s[STACK_SIZE] = {};  // never cleared within a run
  int p = 0;                        // the next instruction
  int b = 0;                        // base of the current frame
  int t = 0;                        // top of the stack

  // Registers and link cells as the main program starts.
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
// 1, at is the code index of the instruction i and where its place in the
// source, m holds the registers and the stack after it.
struct Tracer {
  virtual ~Tracer() = default;
  virtual void traced(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
                      SOURCEPOS where) = 0;
};

// Which loop runs the machine. All three give the same console, the same
// stack (stale cells included) and the same status.
enum class Engine {
  fastest,    // native code where it can be made, else the engine
  reference,  // the machine as it is defined, one instruction at a time
  fast,       // the engine: the translated code in one portable loop
  native,     // machine code made at start (x86-64), else the engine
};

// Limits of one run of the machine that pl0run, tests and fuzzers set.
struct RunOptions {
  Engine engine = Engine::fastest;
  // Set to a signal number from outside to stop the running machine at the
  // next jump or call; null when nothing can interrupt.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Instructions the machine may execute, 0 for no limit. The run then goes
  // through the reference loop, which counts every instruction.
  unsigned long step_budget = 0;
  // Jumps and calls the machine may make, 0 for no limit; counted in the
  // fast engine too, so that fuzzing reaches it.
  unsigned long jump_budget = 0;
  // Told about every instruction executed; with a tracer the whole run goes
  // through the reference loop.
  Tracer* tracer = nullptr;
};

// Executes at most steps instructions (0: no limit) from the machine's
// registers and leaves the registers and cells as they stand. Division by
// zero stores the registers and reports error 31 to errors (the reader,
// which marks and counts it as any other); a stack
// overflow or a signal ends the run. With steps or a tracer the run goes
// through the reference loop, else through the loop opt.engine names.
Halt execute(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
             const RunOptions& opt, unsigned long steps);

// True when Engine::native runs this code store as machine code: native
// code is built in (x86-64 with PL0_NATIVE), the code has the shape it
// plans for, and the system gives memory that may run.
bool native_code(const CODESTORE& store);

// The run's opening: "START PL/0", everything printed so far written out,
// the registers set for the main program.
void begin_run(MACHINE& m, Console& con);
// The run's end after the last slice: " END PL/0", or when a step or jump
// budget was used up "step budget used up" and a stop with STATUS_BUDGET.
void end_run(Halt how, Console& con);

// The whole run: begin_run, the machine to its end, end_run.
void interpret(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
               const RunOptions& opt);

}  // namespace pl0

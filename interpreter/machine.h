// interpreter/machine.h: the stack machine. Owns the stack s and the three
// registers; runs the code store once from index 0 until the main program's
// ret brings p back to 0.
#pragma once
#include <csignal>
#include <cstdint>

#include "compiler/code.h"
#include "driver/console.h"
#include "driver/limits.h"
#include "driver/platform.h"
#include "driver/reader.h"

namespace pl0 {

struct MACHINE {
  std::int16_t s[STACK_SIZE] = {};  // never cleared within a run
  int p = 0;                        // the next instruction
  int b = 0;                        // base of the current frame
  int t = 0;                        // top of the stack

  // Registers and link cells as the main program starts.
  void start();
};

// Told of every instruction the machine executes, after it: step counts
// from 1, at is the index of the instruction, m the registers and the stack
// after it.
struct Tracer {
  virtual ~Tracer() = default;
  virtual void traced(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m) = 0;
};

enum class Halt { finished, budget };

// Executes at most steps instructions (0: no limit) from the machine's
// registers and leaves them as they stand. Division by zero reports error
// 31 through rd; a stack overflow or an interrupt ends the run.
Halt execute(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
             const RunOptions& opt, unsigned long steps);

// The whole run: "START PL/0", the stored values, " END PL/0".
void interpret(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
               const RunOptions& opt);

}  // namespace pl0

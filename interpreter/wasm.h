// interpreter/wasm.h: the machine as a WebAssembly module of its own, made
// from the code store when a run starts in the WebAssembly build, as the
// native code is made on x86-64 (interpreter/native.cpp). wasm_module
// writes the module's bytes; the host compiles them (interpreter/wasm_run.cpp
// hands them over and runs them). The translator is plain C++, so that it
// is tested natively for what it writes. Internal to interpreter/.
//
// The module imports the memory of the module that makes it ("env"
// "memory") and exports one function, "run", which takes the address of a
// WASM_CONTEXT and returns why it left (WASM_LEAVE). It reads and writes
// the machine's stack in that memory and nothing else but the output
// buffer, and it leaves for the loop around it where the native code does:
// for everything that may print, throw or take long.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/code.h"

namespace pl0 {

// The registers between the module and the loop around it, all 32-bit, so
// that the layout is the same in every build (the module reads the fields
// at their offsets). Addresses are the module memory's.
struct WASM_CONTEXT {
  std::int32_t s = 0;          // the address of cell 0
  std::int32_t b = 0;          // the current frame's first cell
  std::int32_t t = 0;          // the top cell
  std::int32_t p = 0;          // where to go in, where the module left
  std::int32_t left = 0;       // the count of steps (interpreter/loops.h)
  std::int32_t out = 0;        // where the next stored value's text goes
  std::int32_t out_limit = 0;  // at or past it the buffer is written out
  std::int32_t interrupt = 0;  // the signal flag, an int
  // Two tables of 16-bit cells by code index: the straight run that arriving
  // there takes off the count, and t - b where a ret may go back to
  // (INT16_MAX where none may).
  std::int32_t straights = 0;
  std::int32_t offsets = 0;
};

// Why the module left: the loop looks at p (0: the run is over) and at the
// count; a jmp or cal at p saw a signal; the frame at p does not fit; the
// buffer is full (p is where to go on); a division by 0 before p.
enum WASM_LEAVE : int { WASM_REENTER, WASM_SIGNAL, WASM_HAND_OVER, WASM_FLUSH, WASM_BY_ZERO };

// What the loop around the module knows of the code: t - b before each
// code index (SHAPE::UNKNOWN where no code is made), where the module may
// be entered, and the two tables of WASM_CONTEXT.
struct WASM_PLAN {
  std::vector<int> off;
  std::vector<bool> entry;
  std::vector<int> straight;
  std::vector<int> level;  // the level of the body that holds each index
  std::vector<std::int16_t> straights, offsets;
  int depth = -1;
  bool ok = false;  // the code has the shape the module is made for

  // The straight run from index p; none outside the code.
  int straight_at(int p) const {
    return p >= 0 && p < static_cast<int>(straight.size()) ? straight[static_cast<std::size_t>(p)]
                                                           : 0;
  }
};

WASM_PLAN wasm_plan(std::span<const INSTRUCTION> code);

// The module for code with its plan (plan.ok); its memory import shared
// or not, as the memory it will be given.
std::vector<std::uint8_t> wasm_module(std::span<const INSTRUCTION> code, const WASM_PLAN& plan,
                                      bool shared_memory);

}  // namespace pl0

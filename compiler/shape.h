// compiler/shape.h: what the code in the store looks like to the machine,
// worked out once from the stack effects of the opcode table (pops and
// pushes in compiler/code.h) and read by every loop of the machine and by
// the playground: the bodies of the blocks and their levels, the height of
// the stack at every index, the places where control arrives other than
// from the instruction before, and how far the code runs straight on from
// each index, which is what a step budget is counted in.
#pragma once
#include <climits>
#include <span>
#include <vector>

#include "compiler/code.h"

namespace pl0 {

// One block's body, from its ing at begin to the first ret after it at end.
struct BODY {
  int begin = 0, end = -1;
  // The block's level (the main program's is 0), -1 where it is not known.
  int level = -1;
  // The body of the block that declares this one, as an index in
  // SHAPE::bodies; -1 for the main program and where it is not known.
  int parent = -1;
  // The main program's body, or one that a cal enters.
  bool entered = false;
};

struct SHAPE {
  static constexpr int UNKNOWN = INT_MIN;

  // Every body, in the order they begin. A body is entered from the jmp at
  // index 0 (the main program's) or by a cal, and its level follows the
  // calls: a cal with level difference l in a body of level L enters one of
  // level L - l + 1. A body that nothing enters (an ing outside the entered
  // ones) has level -1, as every body has when one index would have two.
  // A block's code starts with a jmp over its procedures to its ing, so a
  // body's parent is the one whose block, from that jmp to its ret, holds
  // the body's ing.
  std::vector<BODY> bodies;
  // By code index: the level of the entered body that holds it, else -1.
  std::vector<int> level;
  // By code index: t - b before the instruction executes (the main
  // program's opening jmp, each ing and each block's opening jmp that a
  // cal arrives at: -1), wherever an entered body holds it; UNKNOWN
  // elsewhere. (A procedure called from inside its own block is called at
  // that jmp, which the compiler fixes up to the ing only after them.)
  std::vector<int> height;
  // By code index: control can arrive here other than from the
  // instruction before: index 0, the start of an entered body, the target
  // of a jmp or a jpc, the index after a cal (where its ret goes back to).
  std::vector<bool> entry;
  // By code index: the instructions from it through the next jmp, cal or
  // ret, a jpc counted as going straight on. A run that enters an index
  // executes at least that many of them before it can jump back; one whose
  // jpc jumps skips the rest.
  std::vector<int> straight;
  // The deepest the intermediate values of an expression reach above the
  // frame of the body that computes them; -1 when known is false.
  int depth = -1;
  // Every entered body was walked to its ret with its heights: each
  // expression straight-line, each jmp, cal, ret and ing on an empty
  // expression stack, no pop below the frame, every jump arriving at the
  // height its target has, and no index in two bodies. The fast loops of
  // the machine run only code whose shape is known.
  bool known = false;

  // The body that holds code index k, as an index in bodies, or -1.
  int body_of(int k) const;
};

// The shape of code, the code store's first cx instructions.
SHAPE shape_of(std::span<const INSTRUCTION> code);

}  // namespace pl0

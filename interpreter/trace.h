// interpreter/trace.h: the shape of a trace line, one per executed
// instruction, as the step-by-step table of docs/machine.md shows a run:
// the step, the index of the instruction, the instruction as the listing
// prints it, the operation an opr performs, p, b and t after it, the value
// (the top cell s[t], "-" when the stack is empty; for a sto the value it
// stored), and the instruction's place in the source.
#pragma once
#include <string>

#include "interpreter/interpret.h"

namespace pl0 {

// The column heads, with their line end.
std::string trace_header();
// One line, with its line end.
std::string trace_line(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
                       SOURCEPOS where);

}  // namespace pl0

// driver/stop_words.h: owns how a stop that ends a session reads in the
// program's words, for a front end that shows it as a report with its
// source line: a stack overflow at the call that ran out of room, with how
// deep the calls went and the procedures they went through; any other stop
// at the symbol or the instruction it came from.
#pragma once
#include "base/place.h"
#include "diagnostics/report.h"

namespace pl0 {

struct RUNSTATE;  // driver/run.h

// The report of a stop with message (without its line end) that ended the
// session whose state is st, found at at: the line being read, or while
// the machine runs the instruction executed last. overflow: the machine's
// stack ran out; at_symbol: a limit of the compiler, placed at the symbol
// being compiled when it stands on the line being read.
REPORT stop_report(const RUNSTATE& st, SOURCEPOS at, const char* message, bool overflow,
                   bool at_symbol);

}  // namespace pl0

// diagnostics/message.h: owns how a report reads as text, for pl0run's
// standard error and whatever else shows reports as lines: the message line
// in the form FILE:LINE:COLUMN, the source line with a caret line under the
// mark, and the lines that end a session's messages.
#pragma once
#include <string>
#include <string_view>

#include "diagnostics/report.h"

namespace pl0 {

// "FILE:LINE:COLUMN: error N: message" ("error:" for the source's early
// end, "warning:" for a warning), then the source line and a caret line
// under the marked columns when the line is known. With colour, in the
// colours of a terminal (ANSI escapes).
std::string format_report(std::string_view file, const REPORT& r, bool colour);

// "3 errors", "1 error, 2 warnings", "1 warning"; empty for none of either.
std::string summary_line(int errors, int warnings);

// What ends the messages when the error limit stopped the compilation or
// (running) the run: "FILE: compilation stopped after 31 errors (at most 30)".
std::string limit_line(std::string_view file, bool running);

}  // namespace pl0

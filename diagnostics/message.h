// diagnostics/message.h: owns how a report reads as text, for pl0run's
// standard error and whatever else shows reports as lines: the message line
// in the form FILE:LINE:COLUMN, the source line with a caret line under the
// mark, and the lines that end a session's messages.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/report.h"

namespace pl0 {

// "FILE:LINE:COLUMN: error N: message" ("error:" for the source's early
// end, "warning:" for a warning), then the source line and a caret line
// under the marked columns when the line is known. With colour, in the
// colours of a terminal (ANSI escapes).
std::string format_report(std::string_view file, const REPORT& r, bool colour);

// What follows a report's own lines: the note that names the construct
// left open, with its line and a caret line under its opening symbol
// ("FILE:4:8: note: ..."), or a note without a place ("= note: ..."),
// then the likely fix ("= hint: ..."); empty when r has neither.
std::string format_extras(std::string_view file, const REPORT& r, bool colour);

// The line under a slip's first report that counts the reports folded
// into it: "= and 2 more errors caused by this (--all-errors shows them)".
std::string folded_line(const REPORT& lead, int folded);

// One slip: the report shown, and the reports that it caused, folded into
// it, as indices into the reports folded.
struct SLIP {
  std::size_t lead;
  std::vector<std::size_t> folded;
};

// The slips of reports, in the order of their leads: a report joins the
// slip before it when it marks the place of the slip's first or last
// report, or stands on the first one's line after a first report that
// throws the compiler off (one that skips symbols, or that has a likely
// fix); a report that causes the ones before it (REPORT::causes) leads
// them. Warnings and the source's early end stand alone.
std::vector<SLIP> fold(std::span<const REPORT> reports);

// "3 errors", "1 error, 2 warnings", "1 warning"; empty for none of either.
std::string summary_line(int errors, int warnings);

// What ends the messages when the error limit stopped the compilation or
// (running) the run: "FILE: compilation stopped after 31 errors (at most 30)".
std::string limit_line(std::string_view file, bool running);

}  // namespace pl0

#include "diagnostics/message.h"

#include "base/limits.h"
#include "base/place.h"

namespace pl0 {

namespace {

// The escapes of each part of a message.
constexpr const char* BOLD = "\033[1m";
constexpr const char* ERROR_COLOUR = "\033[1;31m";
constexpr const char* WARNING_COLOUR = "\033[1;35m";
constexpr const char* CARET_COLOUR = "\033[1;32m";
constexpr const char* RESET = "\033[0m";

// The width of the line numbers before " | ": at least 5 digits, and such
// that the whole gutter is a multiple of 8 columns wide, so that the tabs of
// the source line stand where they stand in the source.
constexpr std::size_t GUTTER_DIGITS = 5;
constexpr std::size_t TAB_WIDTH = 8;

std::string plural(int k, const char* one) {
  return std::to_string(k) + " " + one + (k == 1 ? "" : "s");
}

}  // namespace

std::string format_report(std::string_view file, const REPORT& r, bool colour) {
  auto paint = [colour](std::string& out, const char* escape, std::string_view text) {
    if (colour) out += escape;
    out += text;
    if (colour) out += RESET;
  };
  std::string place(file);
  if (r.at.line > 0) place += ":" + std::to_string(r.at.line);
  if (r.at.line > 0 && r.at.column > 0) place += ":" + std::to_string(r.at.column);
  place += ":";
  std::string out;
  paint(out, BOLD, place);
  out += " ";
  if (r.kind == KIND::warning) {
    paint(out, WARNING_COLOUR, "warning:");
  } else {
    paint(out, ERROR_COLOUR, r.n > 0 ? "error " + std::to_string(r.n) + ":" : "error:");
  }
  out += " ";
  out += r.message;
  out += "\n";
  if (r.at.line <= 0 || r.at.column <= 0 || r.line.empty()) return out;

  std::string number = std::to_string(r.at.line);
  std::size_t width = GUTTER_DIGITS;
  while (width < number.size()) width += TAB_WIDTH;
  out += std::string(width - number.size(), ' ') + number + " | ";
  out += r.line;
  out += "\n";
  out += std::string(width, ' ') + " | " + indent_to(r.line, r.at.column);
  std::string caret =
      "^" + std::string(static_cast<std::size_t>(r.at.span > 1 ? r.at.span - 1 : 0), '~');
  paint(out, CARET_COLOUR, caret);
  out += "\n";
  return out;
}

std::string summary_line(int errors, int warnings) {
  std::string out;
  if (errors > 0) out = plural(errors, "error");
  if (errors > 0 && warnings > 0) out += ", ";
  if (warnings > 0) out += plural(warnings, "warning");
  return out.empty() ? out : out + "\n";
}

std::string limit_line(std::string_view file, bool running) {
  std::string out(file);
  out += running ? ": the run stopped after " : ": compilation stopped after ";
  out +=
      std::to_string(ERROR_LIMIT + 1) + " errors (at most " + std::to_string(ERROR_LIMIT) + ")\n";
  return out;
}

}  // namespace pl0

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

// The gutter's width for line: GUTTER_DIGITS, or more in steps of a tab.
std::size_t gutter(int line) {
  std::size_t digits = std::to_string(line).size();
  std::size_t width = GUTTER_DIGITS;
  while (width < digits) width += TAB_WIDTH;
  return width;
}

// The source line under a gutter with its number, and the caret line.
std::string source_lines(int line, int column, int span, const std::string& text, bool colour) {
  std::string number = std::to_string(line);
  std::size_t width = gutter(line);
  std::string out = std::string(width - number.size(), ' ') + number + " | " + text + "\n";
  out += std::string(width, ' ') + " | " + indent_to(text, column);
  std::string caret = "^" + std::string(static_cast<std::size_t>(span > 1 ? span - 1 : 0), '~');
  if (colour) out += CARET_COLOUR;
  out += caret;
  if (colour) out += RESET;
  return out + "\n";
}

// The start of a line under a report's gutter: "      = ".
std::string under(const REPORT& r) { return std::string(gutter(r.at.line), ' ') + " = "; }

// Whether a first report throws the compiler off for the rest of its line:
// it skips symbols, or it guesses what was meant by a symbol that the
// compiler then reads as something else (a misspelt keyword read as a
// name). A guess about a single symbol ('=' for ':=') throws nothing off.
bool derails(const REPORT& r) {
  switch (r.cond) {
    case COND::after_procedure:
    case COND::after_declarations:
    case COND::after_body:
    case COND::statement_start: return true;
    case COND::becomes_expected:
    case COND::factor_start: return false;
    default: return !r.hint.empty();
  }
}

bool same_place(const SOURCEPOS& a, const SOURCEPOS& b) {
  return a.line == b.line && a.column == b.column;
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

  out += source_lines(r.at.line, r.at.column, r.at.span, r.line, colour);
  return out;
}

std::string format_extras(std::string_view file, const REPORT& r, bool colour) {
  std::string out;
  if (!r.note.empty() && r.opened_at.line > 0) {
    std::string place(file);
    place +=
        ":" + std::to_string(r.opened_at.line) + ":" + std::to_string(r.opened_at.column) + ":";
    if (colour) out += BOLD;
    out += place;
    if (colour) out += RESET;
    out += " note: " + r.note + "\n";
    if (r.opened_at.column > 0 && !r.opened_line.empty()) {
      out += source_lines(r.opened_at.line, r.opened_at.column, r.opened_at.span, r.opened_line,
                          colour);
    }
  }
  if (!r.note.empty() && r.opened_at.line <= 0) out += under(r) + "note: " + r.note + "\n";
  if (!r.hint.empty()) out += under(r) + "hint: " + r.hint + "\n";
  return out;
}

std::string folded_line(const REPORT& lead, int folded) {
  if (folded <= 0) return {};
  return under(lead) + "and " + std::to_string(folded) + " more " +
         (folded == 1 ? "error" : "errors") + " caused by this (--all-errors shows them)\n";
}

std::vector<SLIP> fold(std::span<const REPORT> reports) {
  std::vector<SLIP> slips;
  for (std::size_t k = 0; k < reports.size(); ++k) {
    const REPORT& r = reports[k];
    if (r.kind != KIND::warning && r.causes > 0) {
      // Takes the reports it causes from the end of the slips so far.
      std::vector<std::size_t> caused;
      for (int left = r.causes; left > 0 && !slips.empty(); --left) {
        SLIP& last = slips.back();
        if (last.folded.empty()) {
          caused.push_back(last.lead);
          slips.pop_back();
        } else {
          caused.push_back(last.folded.back());
          last.folded.pop_back();
        }
      }
      slips.push_back(SLIP{k, {caused.rbegin(), caused.rend()}});
      continue;
    }
    if (!slips.empty() && r.kind == KIND::error) {
      SLIP& last = slips.back();
      const REPORT& lead = reports[last.lead];
      const REPORT& latest = reports[last.folded.empty() ? last.lead : last.folded.back()];
      bool joins = lead.kind == KIND::error &&
                   (same_place(r.at, lead.at) || same_place(r.at, latest.at) ||
                    (r.at.line == lead.at.line && r.at.line > 0 && derails(lead)));
      if (joins) {
        last.folded.push_back(k);
        continue;
      }
    }
    slips.push_back(SLIP{k, {}});
  }
  return slips;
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

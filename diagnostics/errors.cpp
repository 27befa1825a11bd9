/*
 * Turns a condition or a bare error number into the English text of a report. A condition's
 * wording has its holes filled from HOLES; without a condition the text falls back to the number's
 * general meaning. default_condition chooses a condition when only the number is known.
 */
#include "diagnostics/errors.h"

namespace pl0 {

namespace {

struct Meaning {
  int n;
  const char* text;
};

// In ascending order of number; the numbers 20 and 25 to 29 are never
// reported.
constexpr Meaning meanings[] = {
    {1, "\":=\" for \"=\", or an undeclared name in an expression"},
    {2, "no number after \"=\" in a constant definition"},
    {3, "no \"=\" after a constant's name"},
    {4, "no identifier after \"const\", \"var\", \"procedure\" or a comma"},
    {5, "\";\" missing in the declarations"},
    {6, "wrong symbol after a procedure declaration"},
    {7, "a statement is expected after the declarations"},
    {8, "wrong symbol after a block's body"},
    {9, "a symbol other than \".\" after the main program"},
    {10, "a statement starts with a wrong symbol, or \";\" is missing between statements"},
    {11, "undeclared name in an assignment or a call"},
    {12, "assignment to a constant or a procedure"},
    {13, "\":=\" expected"},
    {14, "no identifier after \"call\""},
    {15, "call of a constant or a variable"},
    {16, "\"then\" missing"},
    {17, "\"end\" missing"},
    {18, "\"do\" missing"},
    {19, "wrong symbol after a statement"},
    {21, "procedure name in an expression"},
    {22, "\")\" missing, or no relation in a condition"},
    {23, "wrong symbol after a factor"},
    {24, "an expression cannot start with this symbol"},
    {30, "number with more than 5 digits"},
    {31, "number above 2048, or division by zero while running"},
    {32, "blocks nested too deeply"},
};

// info uses a COND's value as an index into condition_info, so a row out of place would give a
// report another condition's wording; the assertion below stops the build instead.
constexpr bool ids_are_indices() {
  for (int k = 0; k < COND_COUNT; ++k) {
    if (static_cast<int>(condition_info[k].id) != k) return false;
  }
  return true;
}
static_assert(ids_are_indices());

}  // namespace

const char* error_meaning(int n) {
  for (const Meaning& m : meanings) {
    if (m.n == n) return m.text;
  }
  return nullptr;
}

COND default_condition(int n) {
  const CONDINFO* first = nullptr;
  for (const CONDINFO& c : condition_info) {
    // Warnings and early ends carry number 0, so n = 0 yields none.
    if (c.n != n || c.kind != KIND::error) continue;
    // For 31, constant_too_big and number_too_big come first, yet division_by_zero is returned for
    // its machine mark; for 5 no row has that mark, so the first, semicolon_after_constants, is
    // returned.
    if (c.mark == MARK::machine) return c.id;
    if (first == nullptr) first = &c;
  }
  return first != nullptr ? first->id : COND::none;
}

std::string condition_text(COND c, const HOLES& h, int n) {
  if (c == COND::none) {
    const char* meaning = error_meaning(n);
    return meaning != nullptr ? meaning : "unknown error";
  }
  std::string_view w = info(c).wording;
  std::string out;
  while (!w.empty()) {
    std::size_t open = w.find('{');
    // With no '{' left, close is npos too, so one test covers both that case and a '{' without its
    // '}'; the rest is copied unchanged.
    std::size_t close = open == std::string_view::npos ? open : w.find('}', open);
    if (close == std::string_view::npos) {
      out += w;
      break;
    }
    out += w.substr(0, open);
    std::string_view hole = w.substr(open + 1, close - open - 1);
    if (hole == "symbol") {
      out += h.symbol;
    } else if (hole == "before") {
      out += h.before;
    } else if (hole == "other") {
      out += h.other;
    } else if (hole == "line") {
      out += std::to_string(h.line);
    } else {
      out += w.substr(open, close - open + 1);  // not a hole: kept as written
    }
    // Only the wording is scanned, not the text put in, so a brace inside a filled hole is never
    // taken for another hole.
    w.remove_prefix(close + 1);
  }
  return out;
}

}  // namespace pl0

/*
 * Reads the source in chunks, splits it into lines and hands out one character at a time, echoing
 * the lines as they are read. An error prints a marker under the echo and raises the count; with a
 * listener set it also becomes a report with wording, place and line text. Reports find that text
 * through text_of, which knows only the current line, the one saved before it was overwritten, and
 * the kept ones.
 */
#include "driver/reader.h"

#include <algorithm>

#include "base/status.h"
#include "base/stop.h"
#include "compiler/parser.h"
#include "diagnostics/hints.h"
#include "scanner/scanner.h"

namespace pl0 {

namespace {
constexpr int CTRL_Z = 0x1A;
}

// An empty file makes refill return false but sets ended, so it still counts as readable. Call
// this before the first next, since a refill replaces whatever is unread in data.
bool SOURCEFILE::prime() { return refill() || ended; }

bool SOURCEFILE::refill() {
  long n = platform.read_source(data, CHUNK);
  if (n < 0) return false;
  if (n == 0) ended = true;
  pos = 0;
  len = static_cast<std::size_t>(n);
  return n > 0;
}

int SOURCEFILE::next() {
  for (;;) {
    if (ended) return END;
    if (pos == len && !refill()) return ended ? END : FAILED;
    // Without the cast a byte 0xFF would be -1 where char is signed and pass for END; with it the
    // byte is 255.
    int c = static_cast<unsigned char>(data[pos++]);
    if (c == '\r') continue;  // text mode drops every CR
    if (c == CTRL_Z) {        // and ends the file at Ctrl-Z
      ended = true;
      return END;
    }
    return c;
  }
}

void SOURCEREADER::getch() {
  if (cc == ll) {
    if (eof) {
      if (listener != nullptr) incomplete();
      fatal(con, STATUS_INCOMPLETE, "program incompleted");
    }
    // The line that holds the last symbol is about to go: kept for the
    // messages that name that symbol.
    if (listener != nullptr && lineno > 0 && symbol.line == lineno) {
      before_.assign(line, static_cast<std::size_t>(ll - 1));
      before_line_ = lineno;
    }
    cc = 0;
    ll = 0;
    ++lineno;
    con.put("       ");
    for (;;) {
      int c = zdroj.next();
      if (c == SOURCEFILE::END) {
        // Characters already read stay in line, so a last line without a newline is still served;
        // the getch after its blank finds eof set and stops.
        eof = true;  // set by the read that found nothing
        break;
      }
      if (c == SOURCEFILE::FAILED) {
        con.put(line, static_cast<std::size_t>(ll));
        fatal(con, STATUS_INCOMPLETE, "cannot read the source file\n");
      }
      if (c == '\n') break;
      // Tested after the newline and before the store, so a line of exactly LINE_TEXT_MAX
      // characters passes and one more stops the run.
      if (ll == LINE_TEXT_MAX) {
        con.put(line, static_cast<std::size_t>(ll));
        fatal(con, STATUS_FATAL, "source line too long (more than %d characters)\n", LINE_TEXT_MAX);
      }
      line[ll++] = static_cast<char>(c);
    }
    con.put(line, static_cast<std::size_t>(ll));
    con.putc('\n');
    // Added after the echo, so it is not shown. It gives an empty line one character to return and
    // keeps the last symbol of a line apart from the first of the next.
    line[ll++] = ' ';
  }
  ch = line[cc++];
}

// The echo is indented by seven, so without tabs a number of one or two digits ends under the
// character just before ch. With cc 5, ch is at offset 11 of the echoed line, and the stars, four
// blanks, the dash and two places fill offsets 0 to 10.
void SOURCEREADER::mark(int n) {
  con.put("****");
  for (int k = 1; k < cc; ++k) con.putc(' ');
  con.format("-%2d\n", n);
  ++err;
}

void SOURCEREADER::error(int n, COND c) {
  mark(n);
  if (listener != nullptr) {
    REPORT r = report(c, HOLES{});
    r.n = n;
    // report words the message from the condition and passes 0 for the number; with no condition
    // the number has to supply the words.
    if (c == COND::none) r.message = condition_text(c, HOLES{}, n);
    advise(r);
    tell(r);
  }
  // Tested after the report is told, so the listener also hears of the error that ends the run.
  if (err > ERROR_LIMIT) stop(STATUS_FATAL);
}

// first is the index in made_ of an earlier error. If that one was a missing operator, the new
// error is told as its consequence, at the earlier place and with its symbols; otherwise it is an
// ordinary error(n, plain).
void SOURCEREADER::error_caused(int n, COND plain, COND caused, int first) {
  std::size_t k = static_cast<std::size_t>(first);
  if (listener == nullptr || first < 0 || k >= made_.size() ||
      made_[k].cond != COND::operator_expected) {
    error(n, plain);
    return;
  }
  const MADE m = made_[k];
  // Taken before mark raises err: with first 2 and err 5, errors 2, 3 and 4 give 3.
  int causes = err - first;
  mark(n);
  REPORT r;
  r.n = n;
  r.cond = caused;
  r.message = condition_text(caused, HOLES{m.symbol, m.before, {}, 0});
  r.at = m.at;
  r.line = m.line;
  r.causes = causes;
  tell(r);
  if (err > ERROR_LIMIT) stop(STATUS_FATAL);
}

void SOURCEREADER::tell(const REPORT& r) {
  // Warnings and the early end do not come here, since error_caused relies on entry k being the
  // error made when err was k.
  if (made_.size() <= ERROR_LIMIT) {
    made_.push_back(
        MADE{r.cond, r.at, r.line, std::string(spelling(previous)), std::string(spelling(symbol))});
  }
  listener->reported(r);
}

void SOURCEREADER::advise(REPORT& r) {
  if (r.cond == COND::division_by_zero) {
    if (!division_told_) r.note = NOTE_DIVISION_GOES_ON;  // once a run
    division_told_ = true;
    return;
  }
  std::string_view sym = spelling(symbol);
  std::string_view prev = spelling(previous);
  if (!lower_case_told_) {
    std::string_view keyword =
        keyword_in_capitals(text_of(symbol.line), static_cast<std::size_t>(symbol.begin));
    if (!keyword.empty()) {
      lower_case_told_ = true;
      r.hint = lower_case_hint(keyword);
      return;
    }
  }
  // The names in scope where the compiler looked last, and at the start of
  // a statement the keywords too.
  auto near = [&](bool keywords) {
    std::vector<std::string_view> names;
    if (keywords) names.assign(std::begin(word), std::end(word));
    if (parser != nullptr) {
      for (int i = parser->looked; i >= 1; --i) names.push_back(parser->tab.note[i].spelled);
    }
    std::string_view best = nearest(sym, names);
    if (!best.empty()) r.hint = did_you_mean(best);
  };
  switch (r.cond) {
    case COND::becomes_expected:
      if (sym == "=") r.hint = HINT_BECOMES;
      break;
    case COND::factor_start: {
      // Symbols that touch, such as == or =>, were read as two; with a blank between them no hint
      // is given.
      bool touching = previous.line == symbol.line && previous.end == symbol.begin;
      if (touching && sym == "=" && prev == "=") r.hint = HINT_EQUALS_TWICE;
      if (touching && (sym == ">" || sym == "<") && prev == "=") {
        r.hint = swapped_relation_hint(prev, sym);
      }
      break;
    }
    case COND::semicolon_after_constants:
    case COND::semicolon_after_variables: {
      // A name after a whole item: a constant's number, or a variable.
      char last = prev.empty() ? '\0' : prev[0];
      // last holds the first character of the symbol before: in const a = 5 b that is the digit 5,
      // and as b is an identifier the hint is given.
      bool item = r.cond == COND::semicolon_after_constants ? last >= '0' && last <= '9'
                                                            : last >= 'a' && last <= 'z';
      if (item && parser != nullptr && parser->sc.sym == ident) r.hint = HINT_NAMES_LIST;
      break;
    }
    case COND::undeclared_target:
      if (is_output_statement(sym)) {
        r.hint = HINT_NO_OUTPUT;
      } else {
        near(true);
      }
      break;
    case COND::undeclared_procedure:
    case COND::undeclared_in_expression: near(false); break;
    case COND::end_expected:
    case COND::rparen_expected: {
      const OPENED* o = parser != nullptr ? parser->opened : nullptr;
      bool begin = r.cond == COND::end_expected;
      // A missing end is explained only by an open begin, and a missing parenthesis never by one,
      // so that the note does not point at the wrong construct.
      if (o == nullptr || (o->cond == COND::incomplete_end) != begin) break;
      r.opened_at = place_of(o->at);
      r.opened_line = std::string(text_of(o->at.line));
      r.note = begin ? NOTE_BEGIN_OPEN : NOTE_PAREN_OPEN;
      break;
    }
    default: break;
  }
}

void SOURCEREADER::warn(COND c, const HOLES& h) {
  if (listener != nullptr) listener->reported(report(c, h));
}

void SOURCEREADER::warn(COND c, const HOLES& h, SOURCEPOS at) {
  if (listener == nullptr) return;
  REPORT r = report(c, h);
  place(r, at);
  listener->reported(r);
}

// The source ended while the compiler waited for a symbol: told with what
// was still open, just after the last symbol read.
void SOURCEREADER::incomplete() {
  const OPENED* opened = parser != nullptr ? parser->opened : nullptr;
  bool skipping = parser != nullptr && parser->skipping;
  COND c = symbol.line == 0    ? COND::incomplete_empty
           : skipping          ? COND::incomplete_skipping
           : opened != nullptr ? opened->cond
                               : COND::incomplete_period;
  HOLES h;
  if (opened != nullptr) h.line = opened->line;
  REPORT r = report(c, h);
  if (symbol.line == 0) place(r, SOURCEPOS{1, 1, 1});
  listener->reported(r);
}

REPORT SOURCEREADER::report(COND c, HOLES h) const {
  REPORT r;
  r.cond = c;
  MARK mark = MARK::at_symbol;
  if (c != COND::none) {
    r.kind = info(c).kind;
    mark = info(c).mark;
  }
  SOURCEPOS at = place_of(symbol);
  const SYMPLACE* after = nullptr;
  if (mark == MARK::after_last) after = &previous;
  if (mark == MARK::after_symbol) after = &symbol;
  if (after != nullptr) {
    std::string_view text = text_of(after->line);
    int end = std::min<int>(after->end, static_cast<int>(text.size()));
    at = SOURCEPOS{after->line, display_column(text.data(), end), 1};
  }
  // With after_symbol the current symbol is what stands before the gap, so it fills before, and
  // symbol is left as given.
  if (h.symbol.empty() && mark != MARK::after_symbol) h.symbol = spelling(symbol);
  if (h.before.empty()) h.before = spelling(mark == MARK::after_symbol ? symbol : previous);
  r.message = condition_text(c, h, 0);
  place(r, at);
  return r;
}

// Copies the text, because getch reuses line. A line already kept is skipped, and once KEPT_MAX
// are held further ones are dropped.
void SOURCEREADER::keep(int n) {
  if (listener == nullptr || n <= 0 || kept_.size() == KEPT_MAX) return;
  for (const KEPTLINE& k : kept_) {
    if (k.line == n) return;
  }
  std::string_view text = text_of(n);
  kept_.push_back(KEPTLINE{n, std::string(text)});
}

// The view points into line, before_ or kept_, so use or copy it before getch reads another line
// or keep adds one.
std::string_view SOURCEREADER::text_of(int n) const {
  if (n <= 0) return {};
  if (n == lineno) return {line, static_cast<std::size_t>(ll > 0 ? ll - 1 : 0)};
  if (n == before_line_) return before_;
  for (const KEPTLINE& k : kept_) {
    if (k.line == n) return k.text;
  }
  return {};
}

std::string_view SOURCEREADER::spelling(const SYMPLACE& p) const {
  std::string_view text = text_of(p.line);
  if (p.line == 0 || p.begin >= p.end || static_cast<std::size_t>(p.end) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(p.begin), static_cast<std::size_t>(p.end - p.begin));
}

SOURCEPOS SOURCEREADER::place_of(const SYMPLACE& p) const {
  if (p.line == 0) return {};
  std::string_view text = text_of(p.line);
  int len = static_cast<int>(text.size());
  int begin = std::min<int>(p.begin, len), end = std::min<int>(p.end, len);
  int column = display_column(text.data(), begin);
  return SOURCEPOS{p.line, column, std::max(1, display_column(text.data(), end) - column)};
}

void SOURCEREADER::place(REPORT& r, SOURCEPOS at) const {
  r.at = at;
  r.line = std::string(text_of(at.line));
}

}  // namespace pl0

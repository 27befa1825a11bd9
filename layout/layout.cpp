/*
 * Rewrites a PL/0 program with uniform line breaks, spacing and indentation, or refuses it with a
 * reason and a line. The source is first cut into a complete list of symbols, then a recursive
 * descent over the grammar copies each symbol's text into the line being built, so parsing and
 * printing are one pass. Any refusal is thrown as an exception and turned into the result's fields
 * at the one entry point, so no caller sees half a layout.
 */
#include "layout/layout.h"

#include <vector>

#include "base/limits.h"
#include "scanner/scanner.h"

namespace pl0 {

namespace {

// The text is a view into the source, which must therefore outlive the symbols. The line counts
// from 1 and serves only refusals.
struct TOKEN {
  SYMBOL sym;
  std::string_view text;
  int line;
};

struct Refused {
  std::string why;
  int line;
};

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The symbols of the source as getsym reads them, or the refusal.
std::vector<TOKEN> symbols_of(std::string_view s) {
  std::vector<TOKEN> out;
  int line = 1, column = 0;
  std::size_t k = 0;
  while (k < s.size()) {
    char c = s[k];
    if (c == '\n') {
      ++line;
      column = 0;
      ++k;
      continue;
    }
    // Spaces, tabs and carriage returns count as one column each, and the count is made before the
    // character is looked at.
    if (++column > LINE_TEXT_MAX) throw Refused{"the line is longer than the compiler reads", line};
    if (c == ' ' || c == '\t' || c == '\r') {
      ++k;
      continue;
    }
    // Where char is signed, a byte above 127 would be negative, so the range is tested on the
    // unsigned value.
    auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u > '~') {
      throw Refused{
          "the line holds a byte that the compiler skips (a control character or one above 127)",
          line};
    }
    std::size_t begin = k;
    SYMBOL sym = null;
    if (lower(c)) {
      while (k < s.size() && (lower(s[k]) || digit(s[k]))) ++k;
      std::string_view w = s.substr(begin, k - begin);
      sym = ident;
      // The whole word is compared, so begin is reserved while begin1 stays an identifier.
      for (int i = 0; i < NORW; ++i) {
        if (w == word[i]) sym = wsym[i];
      }
    } else if (digit(c)) {
      while (k < s.size() && digit(s[k])) ++k;
      sym = number;
    } else {
      // Pairs are tried before single characters, otherwise <= would be read as < and then =. At
      // the last character substr gives just one, which matches no pair.
      std::string_view two = s.substr(k, 2);
      if (two == ":=" || two == "<=" || two == ">=" || two == "<>") {
        sym = two == ":=" ? becomes : two == "<=" ? leq : two == ">=" ? geq : neq;
        k += 2;
      } else {
        for (const SingleChar& e : single_chars) {
          if (e.c == c) sym = e.s;
        }
        ++k;
      }
      if (sym == null) {
        throw Refused{"'" + std::string(s.substr(begin, k - begin)) + "' is no symbol of PL/0",
                      line};
      }
    }
    // The top of the loop counted the first character, the rest are added here: a symbol of 3
    // characters starting at column 5 leaves column at 7.
    column += static_cast<int>(k - begin) - 1;
    out.push_back(TOKEN{sym, s.substr(begin, k - begin), line});
  }
  // The parser indexes the list without a bounds check and relies on this end mark: no call
  // expects null, so k_ never moves past it.
  out.push_back(TOKEN{null, {}, line});  // the end
  return out;
}

// Lays the symbols out while it reads them by the grammar.
class Printer {
 public:
  explicit Printer(const std::vector<TOKEN>& t) : t_(t) {}

  std::string program() {
    block(0, 0);
    expect(period);
    if (t_[k_].sym != null) refuse("symbols follow the final '.'");
    end_line();
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
  }

 private:
  const std::vector<TOKEN>& t_;
  std::size_t k_ = 0;
  int depth_ = 0;
  std::vector<std::string> lines_;
  // The line being built, its indentation already in front; it reaches lines_ only through
  // end_line.
  std::string cur_;

  SYMBOL sym() const { return t_[k_].sym; }
  [[noreturn]] void refuse(const std::string& why) const { throw Refused{why, t_[k_].line}; }
  void put(std::string_view s) { cur_ += s; }
  // Writes the current symbol, which must be s.
  void expect(SYMBOL s) {
    if (sym() != s) {
      refuse(sym() == null ? "the program ends too early"
                           : "'" + std::string(t_[k_].text) + "' does not fit the grammar here");
    }
    put(t_[k_].text);
    ++k_;
  }
  // Cuts trailing spaces and drops a line that holds nothing else. An empty statement, as before
  // the end in "x := 1; end", thus leaves no blank line.
  void end_line() {
    std::size_t last = cur_.find_last_not_of(' ');
    if (last != std::string::npos) lines_.push_back(cur_.substr(0, last + 1));
    cur_.clear();
  }
  void new_line(int indent) {
    end_line();
    cur_.assign(2 * static_cast<std::size_t>(indent), ' ');
  }
  // One level deeper, within the compiler's own nesting limit.
  struct Level {
    // Blocks, statements and factors share one depth count. When the constructor throws, the
    // destructor does not run and depth_ stays raised, which doesn't matter since the refusal ends
    // this Printer's use.
    explicit Level(Printer& p) : p(p) {
      if (++p.depth_ > NESTING_MAX) p.refuse("the program is nested too deeply");
    }
    ~Level() { --p.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    Printer& p;
  };

  // block: its declarations at decls, its statement at body.
  void block(int decls, int body) {
    Level level(*this);
    bool first = true;
    if (sym() == constsym) {
      new_line(decls);
      expect(constsym);
      put(" ");
      // An identifier after the semicolon is read as a further constant of the same const, on its
      // own line one level in.
      do {
        if (!first) new_line(decls + 1);
        first = false;
        constant();
        while (sym() == comma) {
          expect(comma);
          put(" ");
          constant();
        }
        expect(semicolon);
      } while (sym() == ident);
    }
    if (sym() == varsym) {
      new_line(decls);
      expect(varsym);
      put(" ");
      expect(ident);
      while (sym() == comma) {
        expect(comma);
        put(" ");
        expect(ident);
      }
      expect(semicolon);
    }
    while (sym() == procsym) {
      new_line(decls);
      expect(procsym);
      put(" ");
      expect(ident);
      expect(semicolon);
      // For a procedure headed at level 0 this is block(1, 0): its declarations stand at level 1,
      // its begin back under the heading.
      block(decls + 1, decls);
      expect(semicolon);
    }
    // A begin stands at the heading's level; a lone statement one level
    // in, with the declarations, so that it reads as the procedure's.
    const int at = sym() == beginsym ? body : decls;
    new_line(at);
    statement(at);
  }

  void constant() {
    expect(ident);
    put(" ");
    expect(eql);
    put(" ");
    expect(number);
  }

  // A statement from where the line stands; its inner lines at indent.
  void statement(int indent) {
    Level level(*this);
    switch (sym()) {
      case ident:
        expect(ident);
        put(" ");
        expect(becomes);
        put(" ");
        expression();
        break;
      case callsym:
        expect(callsym);
        put(" ");
        expect(ident);
        break;
      case beginsym:
        expect(beginsym);
        new_line(indent + 1);
        statement(indent + 1);
        while (sym() == semicolon) {
          expect(semicolon);
          new_line(indent + 1);
          statement(indent + 1);
        }
        new_line(indent);
        expect(endsym);
        break;
      case ifsym:
        expect(ifsym);
        put(" ");
        condition();
        put(" ");
        expect(thensym);
        body(indent);
        break;
      case whilesym:
        expect(whilesym);
        put(" ");
        condition();
        put(" ");
        expect(dosym);
        body(indent);
        break;
      // Consumes nothing; whether the symbol fits is decided by the caller's next expect.
      default: break;  // the empty statement
    }
  }

  // The statement of an if or a while: a begin on a line of its own.
  void body(int indent) {
    // For an empty statement neither branch writes anything, so a following semicolon comes right
    // after then or do.
    if (sym() == beginsym) {
      new_line(indent);
    } else if (sym() == ident || sym() == callsym || sym() == ifsym || sym() == whilesym) {
      put(" ");
    }
    statement(indent);
  }

  void condition() {
    if (sym() == oddsym) {
      expect(oddsym);
      put(" ");
      expression();
      return;
    }
    expression();
    switch (sym()) {
      case eql:
      case neq:
      case lss:
      case leq:
      case gtr:
      case geq:
        put(" ");
        expect(sym());
        put(" ");
        break;
      default: refuse("a relation is expected here");
    }
    expression();
  }

  void expression() {
    // A leading sign is written against its term, while the signs between terms get spaces: -a +
    // b.
    if (sym() == plus || sym() == minus) expect(sym());
    term();
    while (sym() == plus || sym() == minus) {
      put(" ");
      expect(sym());
      put(" ");
      term();
    }
  }

  void term() {
    factor();
    while (sym() == times || sym() == slash || sym() == modulo) {
      put(" ");
      expect(sym());
      put(" ");
      factor();
    }
  }

  void factor() {
    // Parentheses recurse through expression and term back to here, so this count bounds their
    // depth too.
    Level level(*this);
    if (sym() == ident || sym() == number) {
      expect(sym());
    } else if (sym() == lparen) {
      expect(lparen);
      expression();
      expect(rparen);
    } else {
      refuse(sym() == null ? "the program ends too early"
                           : "'" + std::string(t_[k_].text) + "' does not fit the grammar here");
    }
  }
};

}  // namespace

LAYOUT layout(std::string_view source) {
  LAYOUT out;
  try {
    std::vector<TOKEN> tokens = symbols_of(source);
    out.text = Printer(tokens).program();
    for (std::size_t b = 0, e; b < out.text.size(); b = e + 1) {
      e = out.text.find('\n', b);
      if (e - b > static_cast<std::size_t>(LINE_TEXT_MAX)) {
        throw Refused{"a line laid out would be longer than the compiler reads", 0};
      }
    }
  } catch (const Refused& r) {
    // The text may already be set when the length check throws, so it is emptied here.
    out.text.clear();
    out.refusal = r.why;
    out.line = r.line;
  }
  return out;
}

}  // namespace pl0

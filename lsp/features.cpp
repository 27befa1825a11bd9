/*
 * Answers an editor's requests about one program as JSON, from its Text and the ANALYSIS made of
 * it. A request's Position counts UTF-16 units; text.place() turns it into the compiler's line and
 * column, the queries of the analysis find the fact, and text.range() turns its place back. No
 * state is kept between calls, so Text and ANALYSIS must belong to the same version of the
 * program, or the ranges point at the wrong symbols. Lookups that find nothing give null or an
 * empty array, while renaming and formatting return an ANSWER that carries the reason for a
 * refusal.
 */
#include "lsp/features.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "base/limits.h"
#include "diagnostics/hints.h"
#include "diagnostics/message.h"
#include "layout/layout.h"
#include "lsp/error_headings.h"
#include "scanner/scanner.h"

namespace pl0::lsp {

namespace {

// The protocol's numbers for what it names.
enum SEVERITY { SEVERITY_ERROR = 1, SEVERITY_WARNING = 2 };
enum SYMBOLKIND { SYMBOL_FUNCTION = 12, SYMBOL_VARIABLE = 13, SYMBOL_CONSTANT = 14 };
// The protocol numbers symbols and completion items separately: a variable is 13 there and 6 here,
// so the two enums cannot stand in for each other.
enum COMPLETIONKIND { ITEM_FUNCTION = 3, ITEM_VARIABLE = 6, ITEM_KEYWORD = 14, ITEM_CONSTANT = 21 };
enum HIGHLIGHTKIND { HIGHLIGHT_TEXT = 1, HIGHLIGHT_READ = 2, HIGHLIGHT_WRITE = 3 };

json to_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }
json to_json(Range r) { return {{"start", to_json(r.start)}, {"end", to_json(r.end)}}; }
json location(const std::string& uri, Range r) { return {{"uri", uri}, {"range", to_json(r)}}; }

std::string kind_name(OOBJECT k) {
  switch (k) {
    case constant: return "constant";
    case variable: return "variable";
    case procedure: return "procedure";
  }
  return "name";
}

// The name of the block that declares d: "the main program" or "procedure p".
std::string block_name(const ANALYSIS& a, int block) {
  // The block index is used unchecked. A block whose decl is -1 is told as the main program.
  int d = a.blocks[static_cast<std::size_t>(block)].decl;
  if (d < 0) return "the main program";
  return "procedure '" + a.decls[static_cast<std::size_t>(d)].spelled + "'";
}

// One line of what each keyword and operator does.
struct WORDHELP {
  std::string_view spelled;
  std::string_view what;
};
// hover() compares these spellings with what lexeme_at() cuts out, so an entry is found only when
// it is a lower-case word, a single character or one of the four two-character operators.
constexpr WORDHELP word_help[] = {
    {"begin", "begin ... end: the statements between, separated by ';', one after the other"},
    {"call", "call p: runs procedure p, then goes on after the call"},
    {"const", "const name = number, ...: names a value that never changes (at most 2048)"},
    {"do", "while condition do statement: the statement runs while the condition holds"},
    {"end", "closes the statements that 'begin' opened"},
    {"if", "if condition then statement: the statement runs only when the condition holds"},
    {"odd", "odd expression: true when the value is odd"},
    {"procedure", "procedure name; block: a procedure without parameters, run by 'call'"},
    {"then", "if condition then statement: what runs when the condition holds"},
    {"var", "var name, ...: variables of this block, each a 16-bit integer, starting at 0"},
    {"while", "while condition do statement: a loop that tests its condition first"},
    {":=", "name := expression: stores the value, and the run prints it"},
    {"+", "addition, or a sign before a term"},
    {"-", "subtraction, or negation before a term"},
    {"*", "multiplication, in 16 bits"},
    {"/", "division, rounded toward zero (by 0: error 31, and the run goes on)"},
    {"%", "remainder, with the sign of the dividend (by 0: error 31, and the run goes on)"},
    {"=", "equal: 1 when both sides have the same value"},
    {"#", "not equal"},
    {"<>", "not equal"},
    {"<", "less than"},
    {"<=", "less than or equal"},
    {">", "greater than"},
    {">=", "greater than or equal"},
    {";", "separates statements, and ends declarations"},
    {",", "separates the names of a declaration"},
    {".", "ends the program"},
    {"(", "groups an expression"},
    {")", "closes the group that '(' opened"},
};

// The symbol of the source around the place p of a line: its text and its
// first and past-the-end byte.
struct LEXEME {
  // A view into the line it was cut from, so it must not outlive that text. begin and end count
  // bytes, not the protocol's UTF-16 units.
  std::string_view text;
  std::size_t begin = 0, end = 0;
};

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Cuts the line from its start, because a position alone does not tell whether it lies in the
// middle of a symbol. In "x:=10" byte 2 is the '=' of ":=", and the answer is ":=" with begin 1
// and end 3. At or past the line's end the result is empty.
LEXEME lexeme_at(std::string_view line, std::size_t at) {
  std::size_t k = 0;
  while (k < line.size()) {
    std::size_t begin = k;
    char c = line[k];
    if (c >= 'a' && c <= 'z') {
      while (k < line.size() && word_char(line[k])) ++k;
    } else if (c >= '0' && c <= '9') {
      while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
    } else if (k + 1 < line.size() &&
               (std::string_view(line.substr(k, 2)) == ":=" || line.substr(k, 2) == "<=" ||
                line.substr(k, 2) == ">=" || line.substr(k, 2) == "<>")) {
      // The pairs are tested before single characters; otherwise "<=" would come out as "<" and
      // "=".
      k += 2;
    } else {
      // Blanks and bytes outside the language are lexemes of one byte, so k advances on each turn
      // and the loop ends.
      ++k;
    }
    if (at >= begin && at < k) return {line.substr(begin, k - begin), begin, k};
  }
  return {};
}

// The fence keeps the columns that instruction_line() pads in line when the text is shown as
// Markdown.
std::string code_of(const ANALYSIS& a, int s) {
  const STATEMENT& st = a.statements[static_cast<std::size_t>(s)];
  std::string out = "```\n";
  for (int cx = st.first; cx < st.last; ++cx) out += instruction_line(a, cx) + "\n";
  return out + "```";
}

// Address and size are those last told by the compiler; a procedure whose compilation stopped
// before filled() shows a size of 0.
std::string describe(const ANALYSIS& a, int d) {
  const DECL& e = a.decls[static_cast<std::size_t>(d)];
  std::string out = "**" + kind_name(e.kind) + " " + e.spelled + "**";
  if (e.kind == constant) out += " = " + std::to_string(e.value);
  out += "\n\ndeclared on line " + std::to_string(e.at.line) + " in " + block_name(a, e.block);
  if (e.kind == variable) {
    out += ", level " + std::to_string(e.level) + ", address " + std::to_string(e.adr);
  } else if (e.kind == procedure) {
    out += ", level " + std::to_string(e.level) + "; its code begins at " + std::to_string(e.adr) +
           ", its frame holds " + std::to_string(e.size) + " cells";
  }
  return out;
}

json markdown(const std::string& value, Range r) {
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}, {"range", to_json(r)}};
}

// The text of a keyword that a word in capitals spells, with the range of
// the word, at a report's place.
bool replacement(const Text& text, const REPORT& r, std::string& with, Range& range) {
  // The fix is read back out of the hint's wording, so a hint worded differently loses its quick
  // fix without an error. On false, with and range are left as they were.
  const std::string_view did = "did you mean '";
  if (r.hint.rfind(did, 0) == 0) {
    // The 2 drops the closing quote and the question mark: "did you mean 'begin'?" has 21
    // characters, 14 of them before the word, which leaves the 5 of "begin".
    with = r.hint.substr(did.size(), r.hint.size() - did.size() - 2);
    range = text.range(r.at);
    return true;
  }
  if (r.hint == HINT_BECOMES) {
    with = ":=";
    range = text.range(r.at);
    return true;
  }
  const std::string_view lower = "keywords are written in lower case: '";
  if (r.hint.rfind(lower, 0) == 0) {
    // This hint ends with the quote alone, so one character is dropped instead of two.
    with = r.hint.substr(lower.size(), r.hint.size() - lower.size() - 1);
    // The word spelled in capitals begins at the mark.
    Range at = text.range(r.at);
    std::string_view line = text.line(at.start.line);
    // The word's width is measured on the line, not taken from the report's span. ASCII letters
    // take one byte and one UTF-16 unit, so the byte count e - b can be added to a character
    // offset: "BEGIN" at character 4 gives the range 4 to 9.
    std::size_t b = utf16_offset(line, at.start.character), e = b;
    while (e < line.size() &&
           ((line[e] >= 'a' && line[e] <= 'z') || (line[e] >= 'A' && line[e] <= 'Z')))
      ++e;
    range = {at.start, {at.start.line, at.start.character + static_cast<int>(e - b)}};
    return true;
  }
  return false;
}

// Picks the conditions for which code_actions() offers to insert ';'. A condition that is not
// listed gets no such offer.
bool missing_semicolon(COND c) {
  switch (c) {
    case COND::semicolon_after_constants:
    case COND::semicolon_after_variables:
    case COND::semicolon_after_procedure_name:
    case COND::semicolon_after_procedure:
    case COND::semicolon_between_statements:
    case COND::semicolon_after_statement:
    case COND::operator_expected: return true;  // "';' or an operator expected"
    default: return false;
  }
}

// Ranges that only touch overlap too, so a bare cursor at either edge of a report counts: 4 to 7
// and 7 to 7 overlap, because 7 is not less than 7.
bool overlaps(Range a, Range b) { return !(a.end < b.start) && !(b.end < a.start); }

}  // namespace

// Builds the fragment of a heading's link: letters become lower case, blanks become '-', and other
// punctuation such as the colon is dropped. A heading "3: Bad name" would give "3-bad-name". The
// list of headings must end with a null pointer.
std::string error_anchor(int n) {
  // The colon belongs to the prefix so that 3 does not match a heading that begins with "30:".
  const std::string prefix = std::to_string(n) + ":";
  for (const char* const* h = error_headings; *h != nullptr; ++h) {
    std::string_view heading(*h);
    if (heading.rfind(prefix, 0) != 0) continue;
    std::string slug;
    for (char c : heading) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
        slug += c;
      } else if (c >= 'A' && c <= 'Z') {
        slug += static_cast<char>(c - 'A' + 'a');
      } else if (c == ' ') {
        slug += '-';
      }
    }
    return slug;
  }
  // Without a heading for n the fragment is empty, and the link made by diagnostics() names the
  // page alone.
  return {};
}

// The editor sends only the requests announced here, so a new feature needs its entry as well as
// its function. Change 2 asks for incremental edits instead of the whole text, and the empty
// completion object switches completion on without options.
json capabilities() {
  return {{"capabilities",
           {{"positionEncoding", "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"documentSymbolProvider", true},
            {"renameProvider", {{"prepareProvider", true}}},
            {"completionProvider", json::object()},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"documentFormattingProvider", true}}},
          {"serverInfo", {{"name", "pl0lsp"}, {"version", PL0_VERSION}}}};
}

// at() and get() throw when a member is missing or has the wrong type, so the caller must be ready
// for an exception from malformed parameters.
Position position_of(const json& params) {
  const json& p = params.at("position");
  return {p.at("line").get<int>(), p.at("character").get<int>()};
}

json diagnostics(const std::string& uri, const Text& text, const ANALYSIS& a,
                 const std::string& errors_page) {
  json out = json::array();
  auto one = [&](const REPORT& r) {
    json d = {{"range", to_json(text.range(r.at))},
              {"severity", r.kind == KIND::warning ? SEVERITY_WARNING : SEVERITY_ERROR},
              {"source", "pl0"},
              {"message", r.message + (r.hint.empty() ? "" : "\nhint: " + r.hint)}};
    // A report without a number gets neither a code nor a link to the errors page.
    if (r.n > 0) {
      d["code"] = r.n;
      d["codeDescription"] = {{"href", errors_page + "#" + error_anchor(r.n)}};
    }
    return d;
  };
  // fold() groups the reports, and each group becomes one diagnostic: its lead is shown, and the
  // reports folded under it become related information. Three reports in which two follow from the
  // first give one diagnostic with two related entries.
  for (const SLIP& slip : fold(a.reports)) {
    const REPORT& lead = a.reports[slip.lead];
    json d = one(lead);
    json related = json::array();
    // A note that has a place of its own becomes a link to it; one without a place can only be
    // added to the message.
    if (!lead.note.empty() && lead.opened_at.line > 0) {
      related.push_back(
          {{"location", location(uri, text.range(lead.opened_at))}, {"message", lead.note}});
    } else if (!lead.note.empty()) {
      d["message"] = d["message"].get<std::string>() + "\nnote: " + lead.note;
    }
    for (std::size_t k : slip.folded) {
      const REPORT& f = a.reports[k];
      related.push_back(
          {{"location", location(uri, text.range(f.at))},
           {"message", "caused by this: error " + std::to_string(f.n) + ": " + f.message}});
    }
    if (!related.empty()) d["relatedInformation"] = related;
    out.push_back(d);
  }
  // The stop is kept outside the reports, so it has to be added here or the editor would not learn
  // why compiling ended.
  if (a.stop) out.push_back(one(*a.stop));
  return out;
}

json hover(const Text& text, const ANALYSIS& a, Position p) {
  std::string_view line = text.line(p.line);
  LEXEME lx = lexeme_at(line, utf16_offset(line, p.character));
  if (lx.text.empty()) return nullptr;
  // The lexeme's bounds are bytes; measuring the text before them in UTF-16 keeps the range right
  // when other characters stand earlier on the line.
  Range r{{p.line, utf16_length(line.substr(0, lx.begin))},
          {p.line, utf16_length(line.substr(0, lx.end))}};
  // The lookups use the start of the symbol, not p, so hovering over different parts of one name
  // gives the same answer.
  SOURCEPOS start = text.place(r.start);
  std::string value;
  int d = decl_at(a, start);
  if (d >= 0) {
    value = describe(a, d);
  } else if (lx.text[0] >= '0' && lx.text[0] <= '9') {
    // The length is tested before the value, so std::stoi is not handed more than DIGITS_MAX
    // digits; it throws when a number does not fit an int.
    if (lx.text.size() > static_cast<std::size_t>(DIGITS_MAX)) {
      value = "number " + std::string(lx.text) + ": refused, it has more than " +
              std::to_string(DIGITS_MAX) + " digits (error 30)";
    } else if (std::stoi(std::string(lx.text)) > LITERAL_MAX) {
      value = "number " + std::string(lx.text) + ": refused, it is above " +
              std::to_string(LITERAL_MAX) + " (error 31)";
    } else {
      // The round trip through an int drops leading zeros: "07" is shown as 7.
      value = "number " + std::to_string(std::stoi(std::string(lx.text)));
    }
  } else {
    for (const WORDHELP& w : word_help) {
      if (w.spelled == lx.text) value = "`" + std::string(w.spelled) + "` " + std::string(w.what);
    }
    if (value.empty() && lx.text[0] >= 'a' && lx.text[0] <= 'z') {
      // The name is called undeclared only if the compiler looked it up here and found nothing. A
      // word that it did not look up gets no such claim.
      bool used = false;
      for (const USE& u : a.uses) used = used || contains(u.at, start);
      if (used) value = "'" + std::string(lx.text) + "' is not declared";
    }
  }
  // This adds to what was found above: on the first name of an assignment both the variable and
  // the code of the statement are shown.
  int s = statement_at(a, start);
  if (s >= 0)
    value += (value.empty() ? "" : "\n\n") + std::string("compiles to:\n") + code_of(a, s);
  if (value.empty()) return nullptr;
  return markdown(value, r);
}

json definition(const std::string& uri, const Text& text, const ANALYSIS& a, Position p) {
  int d = decl_at(a, text.place(p));
  if (d < 0) return nullptr;
  return location(uri, text.range(a.decls[static_cast<std::size_t>(d)].at));
}

json references(const std::string& uri, const Text& text, const ANALYSIS& a, Position p,
                bool with_declaration) {
  json out = json::array();
  int d = decl_at(a, text.place(p));
  std::vector<SOURCEPOS> all = occurrences(a, d);
  // occurrences() puts the declaration first, so starting at 1 leaves it out. When no name stands
  // at p the list is empty and the loop does not run.
  for (std::size_t k = with_declaration ? 0 : 1; k < all.size(); ++k) {
    out.push_back(location(uri, text.range(all[k])));
  }
  return out;
}

json highlights(const Text& text, const ANALYSIS& a, Position p) {
  json out = json::array();
  int d = decl_at(a, text.place(p));
  std::vector<SOURCEPOS> all = occurrences(a, d);
  for (std::size_t k = 0; k < all.size(); ++k) {
    // Index 0 is the declaration and is marked as a write. A USE does not record how the name is
    // used, so the rest are marked as reads, the target of an assignment included.
    out.push_back({{"range", to_json(text.range(all[k]))},
                   {"kind", k == 0 ? HIGHLIGHT_WRITE : HIGHLIGHT_READ}});
  }
  return out;
}

json symbols(const Text& text, const ANALYSIS& a) {
  // The symbols of each block, its nested procedures with theirs.
  std::function<json(int)> of_block = [&](int block) {
    json out = json::array();
    for (std::size_t k = 0; k < a.decls.size(); ++k) {
      const DECL& d = a.decls[k];
      if (d.block != block) continue;
      Range name = text.range(d.at);
      json s = {{"name", d.spelled},
                {"kind", d.kind == procedure  ? SYMBOL_FUNCTION
                         : d.kind == constant ? SYMBOL_CONSTANT
                                              : SYMBOL_VARIABLE},
                {"range", to_json(name)},
                {"selectionRange", to_json(name)}};
      if (d.kind == constant) s["detail"] = "= " + std::to_string(d.value);
      // body is -1 when the procedure's block was not begun; the symbol then covers its name alone
      // and has no children.
      if (d.kind == procedure && d.body >= 0) {
        const BLOCK& b = a.blocks[static_cast<std::size_t>(d.body)];
        Range whole = name;
        // The whole range starts at the name, so it contains the selection range as the protocol
        // demands. A block without an end keeps the name's range.
        if (b.end.line > 0) whole.end = text.range(b.end).end;
        s["range"] = to_json(whole);
        s["children"] = of_block(d.body);
      }
      out.push_back(s);
    }
    return out;
  };
  return of_block(0);
}

// Whether the word before the one being typed at p is "call": then only a
// procedure can follow.
bool after_call(const Text& text, Position p) {
  std::string_view line = text.line(p.line);
  // Steps back over the word being typed and then over blanks, on this line only. In "call ab"
  // with the cursor at 7, k goes to 5 and then to 4, and the four bytes before it are "call".
  std::size_t k = utf16_offset(line, p.character);
  while (k > 0 && word_char(line[k - 1])) --k;  // the word being typed
  while (k > 0 && (line[k - 1] == ' ' || line[k - 1] == '\t')) --k;
  constexpr std::string_view call = "call";
  // The character before must not belong to a word, or "recall p" would count as a call.
  return k >= call.size() && line.substr(k - call.size(), call.size()) == call &&
         (k == call.size() || !word_char(line[k - call.size() - 1]));
}

json completion(const Text& text, const ANALYSIS& a, Position p) {
  json items = json::array();
  const bool call = after_call(text, p);
  if (!call) {
    for (const char* w : word) items.push_back({{"label", w}, {"kind", ITEM_KEYWORD}});
  }
  std::vector<ALFA> seen;
  for (int d : visible(a, text.place(p))) {
    const DECL& e = a.decls[static_cast<std::size_t>(d)];
    // An inner name hides an outer one that is the same in its first ten.
    if (std::find(seen.begin(), seen.end(), e.key) != seen.end()) continue;
    // The key is noted before the test for procedures: after "call", an inner variable still hides
    // an outer procedure with the same key, and that procedure is not offered.
    seen.push_back(e.key);
    if (call && e.kind != procedure) continue;
    items.push_back({{"label", e.spelled},
                     {"kind", e.kind == procedure  ? ITEM_FUNCTION
                              : e.kind == constant ? ITEM_CONSTANT
                                                   : ITEM_VARIABLE},
                     {"detail", kind_name(e.kind) + " of " + block_name(a, e.block)}});
  }
  // The list is told as complete, so the editor may narrow it itself while the word is typed.
  return {{"isIncomplete", false}, {"items", items}};
}

// Refuses early what can be refused without the new name; the checks on the name itself wait for
// rename().
ANSWER prepare_rename(const Text& text, const ANALYSIS& a, Position p) {
  int d = decl_at(a, text.place(p));
  if (d < 0) return {nullptr, "no declared name stands here"};
  if (!a.complete)
    return {nullptr, "the compilation stopped before the end, so not every use is known"};
  // The editor needs the range of the very occurrence under the cursor, so the one that holds p is
  // searched for. The end of a range counts, as in contains().
  for (const SOURCEPOS& at : occurrences(a, d)) {
    Range r = text.range(at);
    if (r.start.line == p.line && r.start.character <= p.character &&
        p.character <= r.end.character) {
      return {
          {{"range", to_json(r)}, {"placeholder", a.decls[static_cast<std::size_t>(d)].spelled}},
          {}};
    }
  }
  return {nullptr, "no declared name stands here"};
}

ANSWER rename(const std::string& uri, const Text& text, const ANALYSIS& a, Position p,
              const std::string& name) {
  int d = decl_at(a, text.place(p));
  if (d < 0) return {nullptr, "no declared name stands here"};
  std::string why = rename_refusal(a, d, name);
  if (!why.empty()) return {nullptr, "cannot rename: " + why};
  json edits = json::array();
  // All ranges refer to the text before the rename, as the protocol expects of the edits in one
  // answer, so none is shifted for the others.
  for (const SOURCEPOS& at : occurrences(a, d)) {
    edits.push_back({{"range", to_json(text.range(at))}, {"newText", name}});
  }
  return {{{"changes", {{uri, edits}}}}, {}};
}

// Offers fixes for errors whose range meets r; warnings are passed over. Reports are taken one by
// one, not folded, so an error that follows from another can have its own fix.
json code_actions(const std::string& uri, const Text& text, const ANALYSIS& a, Range r) {
  json out = json::array();
  auto diagnostic = [&](const REPORT& rep) {
    json d = {{"range", to_json(text.range(rep.at))},
              {"severity", SEVERITY_ERROR},
              {"source", "pl0"},
              {"message", rep.message}};
    if (rep.n > 0) d["code"] = rep.n;
    return d;
  };
  auto action = [&](const std::string& title, const REPORT& rep, Range where,
                    const std::string& with) {
    out.push_back(
        {{"title", title},
         {"kind", "quickfix"},
         {"diagnostics", json::array({diagnostic(rep)})},
         {"isPreferred", true},
         {"edit",
          {{"changes", {{uri, json::array({{{"range", to_json(where)}, {"newText", with}}})}}}}}});
  };
  for (const REPORT& rep : a.reports) {
    if (rep.kind == KIND::warning || !overlaps(text.range(rep.at), r)) continue;
    std::string with;
    Range where;
    // Replacing the word goes before inserting ';': where a hint already names the right spelling,
    // a semicolon in front of the misspelled word would not mend it.
    if (replacement(text, rep, with, where)) {
      action("Replace with '" + with + "'", rep, where, with);
    } else if (missing_semicolon(rep.cond)) {
      Range at = text.range(rep.at);
      // An empty range makes the edit an insertion, here just before the symbol that the report
      // marks.
      action("Insert ';'", rep, {at.start, at.start}, ";");
    }
  }
  return out;
}

// A refused layout becomes the answer's reason and no edits are made. A text that is already laid
// out gives an empty array instead of null, so the editor changes nothing and shows no failure.
ANSWER formatting(const Text& text) {
  LAYOUT l = layout(text.str());
  if (!l.refusal.empty()) return {nullptr, "cannot format: " + l.refusal};
  json edits = json::array();
  if (l.text != text.str()) {
    // One edit replaces everything, from the first character to the position just past the last
    // byte.
    Range whole{{0, 0}, text.position(text.size())};
    edits.push_back({{"range", to_json(whole)}, {"newText", l.text}});
  }
  return {edits, {}};
}

}  // namespace pl0::lsp

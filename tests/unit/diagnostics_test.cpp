// What pl0run's messages are made of: the meaning of every error number and
// the words of every condition, kept the same as docs/errors.md; columns as
// editors count them; the place, words and line a whole run gives each
// report and each early stop; and how a report reads as text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/limits.h"
#include "diagnostics/errors.h"
#include "diagnostics/message.h"
#include "driver/run.h"
#include "tests/support/memory_platform.h"

namespace pl0 {
namespace {

// The headings "## N: meaning" of docs/errors.md.
std::map<int, std::string> documented_meanings() {
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/docs/errors.md");
  std::map<int, std::string> meanings;
  std::regex heading("^## ([0-9]+): (.*)$");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) meanings[std::stoi(m[1])] = m[2];
  }
  return meanings;
}

TEST(ErrorTable, SameAsTheDocumentation) {
  std::map<int, std::string> doc = documented_meanings();
  ASSERT_EQ(doc.size(), 26u);  // 1 to 32 but 20 and 25 to 29
  for (int n = -1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const char* meaning = error_meaning(n);
    auto it = doc.find(n);
    if (it == doc.end()) {
      EXPECT_EQ(meaning, nullptr);
    } else {
      ASSERT_NE(meaning, nullptr);
      EXPECT_EQ(meaning, it->second);
    }
  }
}

// The messages listed under each heading of docs/errors.md: the lines
// "- `wording`" under "## N: ..." for the conditions of error N, under
// "## program incompleted" for the source's early end and under
// "## Warnings" for the warnings.
std::map<std::string, std::vector<std::string>> documented_wordings() {
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/docs/errors.md");
  std::map<std::string, std::vector<std::string>> wordings;
  std::regex numbered("^## ([0-9]+): .*$"), bullet("^- `([^`]*)`$");
  std::string line, key;
  while (std::getline(in, line)) {
    std::smatch m;
    if (line.rfind("## ", 0) == 0) {
      key = std::regex_match(line, m, numbered) ? std::string(m[1])
            : line == "## program incompleted"  ? "incomplete"
            : line == "## Warnings"             ? "warning"
                                                : "";
    } else if (!key.empty() && std::regex_match(line, m, bullet)) {
      wordings[key].push_back(m[1]);
    }
  }
  return wordings;
}

std::string key_of(const CONDINFO& c) {
  switch (c.kind) {
    case KIND::error: return std::to_string(c.n);
    case KIND::incomplete: return "incomplete";
    case KIND::warning: return "warning";
  }
  return "";
}

TEST(Conditions, SameAsTheDocumentation) {
  std::map<std::string, std::vector<std::string>> table;
  for (const CONDINFO& c : condition_info) table[key_of(c)].push_back(c.wording);
  EXPECT_EQ(documented_wordings(), table);
}

TEST(Conditions, EveryNumberHasItsConditionsAndEveryConditionItsNumber) {
  std::map<int, int> count;
  for (const CONDINFO& c : condition_info) {
    SCOPED_TRACE(c.name);
    if (c.kind == KIND::error) {
      EXPECT_NE(error_meaning(c.n), nullptr);
      ++count[c.n];
    } else {
      EXPECT_EQ(c.n, 0);
    }
  }
  for (int n = 1; n <= 32; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(count[n] > 0, error_meaning(n) != nullptr);
    EXPECT_EQ(default_condition(n) == COND::none, error_meaning(n) == nullptr);
  }
  // The numbers that stand for several conditions say which one.
  for (int n : {1, 4, 5, 10, 11, 22, 31}) EXPECT_GE(count[n], 2) << n;
  // A site that names no condition is the machine's division.
  EXPECT_EQ(default_condition(31), COND::division_by_zero);
  EXPECT_EQ(default_condition(9), COND::no_period);
}

// A limit written in a wording is the one the compiler applies.
TEST(Conditions, LimitsInTheWordsAreTheLimits) {
  struct Case {
    COND c;
    std::string words;
  };
  const Case cases[] = {
      {COND::number_too_long, "more than " + std::to_string(DIGITS_MAX) + " digits"},
      {COND::constant_too_big, "above " + std::to_string(LITERAL_MAX)},
      {COND::number_too_big, "above " + std::to_string(LITERAL_MAX)},
      {COND::nested_too_deeply, "more than " + std::to_string(LEVEL_MAX) + " levels"},
      {COND::same_first_ten, "first " + std::to_string(ALFA_LEN) + " characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(info(c.c).name);
    EXPECT_NE(std::string(info(c.c).wording).find(c.words), std::string::npos);
  }
}

TEST(Conditions, HolesAreFilled) {
  EXPECT_EQ(condition_text(COND::operator_expected, HOLES{"c", "b", {}, 0}),
            "';' or an operator expected after 'b', found 'c'");
  EXPECT_EQ(condition_text(COND::same_first_ten, HOLES{"verylongname2", {}, "verylongname1", 3}),
            "'verylongname2' and 'verylongname1' (line 3) are one name: only the first 10 "
            "characters count");
  EXPECT_EQ(condition_text(COND::none, HOLES{}, 13), "\":=\" expected");
  EXPECT_EQ(condition_text(COND::none, HOLES{}, 20), "unknown error");
}

TEST(DisplayColumn, TabsEveryEightAndOneColumnPerUtf8Sequence) {
  struct Case {
    const char* text;
    int index;
    int want;
  };
  const Case cases[] = {
      {"x", 0, 1},
      {"abc x", 4, 5},
      {"\tx", 1, 9},
      {" \tx", 2, 9},
      {"1234567\tx", 8, 9},
      {"12345678\tx", 9, 17},
      {"\t\tx", 2, 17},
      {"\xc3\xbc x", 3, 3},                  // a two-byte sequence
      {"\xe6\x97\xa5\xe6\x9c\xac x", 7, 4},  // two three-byte sequences
      {"\xf0\x9f\x99\x82 x", 5, 3},          // a four-byte sequence
      {"\xc3\xbc\tx", 3, 9},                 // a tab after a sequence
      {"\xff x", 2, 3},                      // not UTF-8: one column a byte
      {"\xc3 x", 2, 3},                      // a lead byte without its continuation
      {"\x80\x80 x", 3, 4},                  // continuation bytes without a lead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(display_column(c.text, c.index), c.want);
    // and back: the character that stands at the column
    EXPECT_EQ(column_index(c.text, static_cast<int>(std::strlen(c.text)), c.want), c.index);
  }
}

// What puts a caret under a column: a blank for each character before it,
// a tab for each tab.
TEST(DisplayColumn, IndentKeepsTabsAndCountsSequencesOnce) {
  struct Case {
    const char* text;
    int column;
    const char* want;
  };
  const Case cases[] = {
      {"x", 1, ""},
      {"abc x", 5, "    "},
      {"\tx", 9, "\t"},
      {" \t x", 10, " \t "},
      {"\xc3\xbc\xc3\xbc x", 4, "   "},
      {"\xe6\x97\xa5\tx", 9, " \t"},
      {"ab", 5, "    "},  // past the end: blanks
      {"", 3, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(indent_to(c.text, c.column), c.want);
  }
}

// Every report of a run as pl0run gets it, without the file name: its place
// and span, its number and words, and the text of its line in brackets.
class Recorder : public RunObserver {
 public:
  void error(const REPORT& r) override {
    lines.push_back(place(r.at) + "+" + std::to_string(r.at.span) + ": error " +
                    std::to_string(r.n) + ": " + r.message + (r.running ? " (running)" : "") +
                    " [" + r.line + "]");
    conds.insert(r.cond);
  }
  void warning(const REPORT& r) override {
    lines.push_back(place(r.at) + "+" + std::to_string(r.at.span) + ": warning: " + r.message +
                    " [" + r.line + "]");
    conds.insert(r.cond);
  }
  void compiled(int errors) override { lines.push_back("compiled " + std::to_string(errors)); }
  void stopped(int status, bool running, SOURCEPOS at, const char* message) override {
    lines.push_back(place(at) + ": stopped " + std::to_string(status) +
                    (running ? " running " : " ") + message);
  }
  std::vector<std::string> lines;
  std::set<COND> conds;

 private:
  static std::string place(SOURCEPOS at) {
    return std::to_string(at.line) + ":" + std::to_string(at.column);
  }
};

TEST(Reports, PlaceWordsAndLineOfEveryKind) {
  struct Case {
    const char* what;
    const char* src;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"the marked symbol where it starts",
       "var x;\nbegin x = 10 end.\n",
       {"2:9+1: error 13: ':=' expected after 'x', found '=' [begin x = 10 end.]",
        "2:9+1: error 24: an expression cannot start with '=' [begin x = 10 end.]", "compiled 2"}},
      {"after a tab",
       "var x;\nbegin\n\tx = 1\nend.\n",
       {"3:11+1: error 13: ':=' expected after 'x', found '=' [\tx = 1]",
        "3:11+1: error 24: an expression cannot start with '=' [\tx = 1]", "compiled 2"}},
      {"just after the symbol before, after UTF-8 bytes",
       "var x;\nbegin x := \xc3\xbc\xc3\xbc 1 2 end.\n",
       {"2:16+1: error 23: ';' or an operator expected after '1', found '2' [begin x := "
        "\xc3\xbc\xc3\xbc 1 2 end.]",
        "compiled 1"}},
      {"a missing ';' at the end of a line, on that line",
       "var x\nbegin x := 1 end.\n",
       {"1:6+1: error 5: ';' expected after 'x' to end the variable declarations, found 'begin' "
        "[var x]",
        "compiled 1"}},
      {"a long identifier in full",
       "begin\n  verylongname := 1\nend.\n",
       {"2:3+12: error 11: cannot assign to 'verylongname': it is not declared [  verylongname "
        ":= 1]",
        "compiled 1"}},
      {"a number of six digits",
       "var x;\nbegin x :=  000001 end.\n",
       {"2:13+6: error 30: the number 000001 has more than 5 digits [begin x :=  000001 end.]",
        "compiled 1"}},
      {"no period, lines after the end",
       "begin end\n\n  begin",
       {"1:10+1: error 9: '.' expected after 'end' to end the program, found 'begin' [begin end]",
        "compiled 1"}},
      {"a division at its operator, while running",
       "var x;\nbegin\n  x := 1;\n  x := 8 /\n    (x - 1)\nend.\n",
       {"compiled 0", "4:10+1: error 31: division by zero (running) [  x := 8 /]"}},
      {"a stack overflow at the call",
       "procedure p;\nbegin\n  call p\nend;\ncall p.\n",
       {"compiled 0", "3:8: stopped 1 running stack overflow (more than 500 cells)"}},
      {"the source ends inside a begin",
       "var x;\nbegin x := 1\n",
       {"2:13+1: error 0: program incompleted: the source ends after '1', before the 'end' of "
        "the 'begin' on line 2 [begin x := 1]",
        "3:0: stopped 2 program incompleted"}},
      {"the source ends inside parentheses, with blank lines after",
       "var x;\nbegin x := (1\n\n\n",
       {"2:14+1: error 0: program incompleted: the source ends after '1', before the ')' of the "
        "'(' on line 2 [begin x := (1]",
        "5:0: stopped 2 program incompleted"}},
      {"the source ends after the body",
       "begin end",
       {"1:10+1: error 0: program incompleted: the source ends after 'end', before the final '.' "
        "[begin end]",
        "1:0: stopped 2 program incompleted"}},
      {"the source ends while symbols are skipped",
       "begin end 5 6",
       {"1:11+1: error 19: '5' cannot follow a statement [begin end 5 6]",
        "1:14+1: error 0: program incompleted: the source ends after '6', while symbols are "
        "skipped after an error [begin end 5 6]",
        "1:0: stopped 2 program incompleted"}},
      {"an empty source",
       "",
       {"1:1+1: error 0: program incompleted: the source holds no program []",
        "1:0: stopped 2 program incompleted"}},
      {"warnings at the declaration, and at a read kept from an earlier line",
       "var x, y, y;\nbegin\n  y := x;\n  y := 1\nend.\n",
       {"1:11+1: warning: 'y' is declared twice in this block (first on line 1) [var x, y, y;]",
        "3:8+1: warning: the variable 'x' is read but never assigned a value [  y := x;]",
        "compiled 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform pf;
    pf.files["a b.pl0"] = c.src;
    Recorder rec;
    SessionOptions options;
    options.observer = &rec;
    run_file(pf, "a b.pl0", options);
    EXPECT_EQ(rec.lines, c.want);
  }
}

// The classic console does not change with an observer: the reports and
// the warnings are its own.
TEST(Reports, TheConsoleIsTheSameWithAnObserver) {
  const char* src = "var x, x;\nbegin x := y; if x > 1 then; x := 3000 end.\n";
  MemoryPlatform plain, observed;
  plain.files["p.pl0"] = observed.files["p.pl0"] = src;
  Recorder rec;
  SessionOptions options;
  options.observer = &rec;
  EXPECT_EQ(run_file(plain, "p.pl0").status, run_file(observed, "p.pl0", options).status);
  EXPECT_EQ(plain.out.text, observed.out.text);
  EXPECT_EQ(plain.listing(), observed.listing());
  EXPECT_EQ(rec.lines.size(), 5u);
}

// Every condition of the table is reported by one of the sources of
// pl0run's end-to-end cases, so that each is shown there as pl0run prints
// it.
TEST(Reports, EveryConditionHasAnEndToEndCase) {
  Recorder rec;
  int sources = 0;
  for (const auto& dir :
       std::filesystem::directory_iterator(std::string(PL0_SOURCE_DIR) + "/tests/golden")) {
    if (dir.path().filename().string().rfind("pl0run_", 0) != 0) continue;
    std::filesystem::path files = dir.path() / "files";
    if (!std::filesystem::is_directory(files)) continue;
    for (const auto& f : std::filesystem::directory_iterator(files)) {
      if (f.path().extension() != ".pl0") continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      MemoryPlatform pf;
      pf.files["prog.pl0"] = text.str();
      SessionOptions options;
      options.observer = &rec;
      options.step_budget = 100000;
      run_file(pf, "prog.pl0", options);
      ++sources;
    }
  }
  EXPECT_GT(sources, 20);
  for (const CONDINFO& c : condition_info) {
    EXPECT_TRUE(rec.conds.count(c.id)) << c.name << " is in no case of pl0run";
  }
}

TEST(Format, MessageSourceLineAndCaret) {
  auto report = [](int n, KIND kind, SOURCEPOS at, const char* line, const char* message) {
    REPORT r;
    r.n = n;
    r.kind = kind;
    r.at = at;
    r.line = line;
    r.message = message;
    return r;
  };
  struct Case {
    const char* what;
    REPORT r;
    bool colour;
    const char* want;
  };
  const Case cases[] = {
      {"an error",
       report(24, KIND::error, {6, 12, 1}, "  x := 1 + ;", "an expression cannot start with ';'"),
       false,
       "f.pl0:6:12: error 24: an expression cannot start with ';'\n"
       "    6 |   x := 1 + ;\n"
       "      |            ^\n"},
      {"a long symbol under a tab and UTF-8",
       report(11, KIND::error, {3, 11, 5}, "\t\xc3\xa9 total := 1", "cannot assign to 'total'"),
       false,
       "f.pl0:3:11: error 11: cannot assign to 'total'\n"
       "    3 | \t\xc3\xa9 total := 1\n"
       "      | \t  ^~~~~\n"},
      {"a warning", report(0, KIND::warning, {1, 8, 1}, "var x, x;", "'x' is declared twice"),
       false,
       "f.pl0:1:8: warning: 'x' is declared twice\n"
       "    1 | var x, x;\n"
       "      |        ^\n"},
      {"the early end, in colour",
       report(0, KIND::incomplete, {2, 10, 1}, "begin end", "program incompleted"), true,
       "\033[1mf.pl0:2:10:\033[0m \033[1;31merror:\033[0m program incompleted\n"
       "    2 | begin end\n"
       "      |          \033[1;32m^\033[0m\n"},
      {"a warning in colour", report(0, KIND::warning, {1, 1, 2}, "x", "w"), true,
       "\033[1mf.pl0:1:1:\033[0m \033[1;35mwarning:\033[0m w\n"
       "    1 | x\n"
       "      | \033[1;32m^~\033[0m\n"},
      {"a line number of six digits widens the gutter by a tab stop",
       report(23, KIND::error, {123456, 10, 1}, "\tab", "m"), false,
       "f.pl0:123456:10: error 23: m\n"
       "       123456 | \tab\n"
       "              | \t ^\n"},
      {"no line text: no snippet", report(31, KIND::error, {4, 10, 1}, "", "division by zero"),
       false, "f.pl0:4:10: error 31: division by zero\n"},
      {"no column: no snippet", report(0, KIND::error, {7, 0, 0}, "x", "program too long"), false,
       "f.pl0:7: error: program too long\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(format_report("f.pl0", c.r, c.colour), c.want);
  }
}

TEST(Format, SummaryAndLimitLines) {
  EXPECT_EQ(summary_line(0, 0), "");
  EXPECT_EQ(summary_line(1, 0), "1 error\n");
  EXPECT_EQ(summary_line(3, 0), "3 errors\n");
  EXPECT_EQ(summary_line(0, 1), "1 warning\n");
  EXPECT_EQ(summary_line(2, 2), "2 errors, 2 warnings\n");
  EXPECT_EQ(limit_line("p.pl0", false),
            "p.pl0: compilation stopped after 31 errors (at most 30)\n");
  EXPECT_EQ(limit_line("p.pl0", true), "p.pl0: the run stopped after 31 errors (at most 30)\n");
}

// The session without the prompt: the console of a typed name, less the
// prompt, and standard input never read.
TEST(RunFile, TheConsoleOfATypedNameWithoutThePrompt) {
  const std::string src = "var x;\nbegin x := 7 end.\n";
  MemoryPlatform typed;
  typed.stdin_bytes = "prog.pl0\n";
  typed.files["prog.pl0"] = src;
  int typed_status = run(typed).status;

  MemoryPlatform named;
  named.stdin_bytes = "other.pl0\n";
  named.files["prog.pl0"] = src;
  int named_status = run_file(named, "prog.pl0").status;
  EXPECT_EQ(named_status, typed_status);
  EXPECT_EQ("Zadej jmeno souboru obsahujiciho zdrojovy text: " + named.out.text, typed.out.text);
  EXPECT_EQ(named.listing(), typed.listing());
  char c;
  EXPECT_EQ(named.read_stdin(&c, 1), 1);  // still unread
}

}  // namespace
}  // namespace pl0

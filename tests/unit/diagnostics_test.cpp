// What pl0run's messages are made of: the meaning of every error number and
// the words of every condition, kept the same as docs/errors.md; columns as
// editors count them; the place, words and line a whole run gives each
// report and each early stop; and how a report reads as text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/limits.h"
#include "diagnostics/errors.h"
#include "diagnostics/hints.h"
#include "diagnostics/message.h"
#include "driver/run.h"
#include "tests/support/memory_platform.h"

namespace pl0 {
namespace {

// The headings "## N: meaning" of docs/errors.md.
std::map<int, std::string> documented_meanings() {
  // A file that cannot be opened gives an empty map rather than an error here; the caller's check
  // on the size is what turns that into a test failure.
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/docs/errors.md");
  std::map<int, std::string> meanings;
  // The whole line has to match, so a heading that does not begin with a number, such as "##
  // Warnings", is passed over. The first group becomes the key through std::stoi, the second the
  // meaning, up to the end of the line.
  std::regex heading("^## ([0-9]+): (.*)$");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    // A number with two headings would keep the later meaning and count once in the size.
    if (std::regex_match(line, m, heading)) meanings[std::stoi(m[1])] = m[2];
  }
  return meanings;
}

// The comparison runs both ways: a documented number must have exactly the documented meaning, and
// a number without a heading must give a null pointer.
TEST(ErrorTable, SameAsTheDocumentation) {
  std::map<int, std::string> doc = documented_meanings();
  ASSERT_EQ(doc.size(), 26u);  // 1 to 32 but 20 and 25 to 29
  // The range goes past both ends of the numbers in use, so negative numbers, 0 and numbers above
  // 32 are asked for as well and must be answered with a null pointer.
  for (int n = -1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const char* meaning = error_meaning(n);
    auto it = doc.find(n);
    if (it == doc.end()) {
      EXPECT_EQ(meaning, nullptr);
    } else {
      // This has to be an ASSERT: the next line compares the pointer with a std::string, which
      // must not be done with a null pointer.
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
  // A bullet counts only if the line holds nothing but "- " and one pair of backquotes. A bullet
  // with words after the closing backquote, or with a second pair, is taken for ordinary text.
  std::regex numbered("^## ([0-9]+): .*$"), bullet("^- `([^`]*)`$");
  std::string line, key;
  while (std::getline(in, line)) {
    std::smatch m;
    if (line.rfind("## ", 0) == 0) {
      // Each "## " heading sets the key anew. A heading of another sort sets it to the empty
      // string, so that the bullets under it are not added to the section before it.
      key = std::regex_match(line, m, numbered) ? std::string(m[1])
            : line == "## program incompleted"  ? "incomplete"
            : line == "## Warnings"             ? "warning"
                                                : "";
    } else if (!key.empty() && std::regex_match(line, m, bullet)) {
      // Wordings keep the order of the document within their key, and the comparison with the
      // table depends on that order.
      wordings[key].push_back(m[1]);
    }
  }
  return wordings;
}

// Gives the key under which documented_wordings files the same condition, so that the two maps can
// be compared whole. Conditions of one error number share a key.
std::string key_of(const CONDINFO& c) {
  switch (c.kind) {
    case KIND::error: return std::to_string(c.n);
    case KIND::incomplete: return "incomplete";
    case KIND::warning: return "warning";
  }
  // The document's map has no entry under the empty key, so a condition of a kind not handled
  // above would make the comparison fail instead of passing unnoticed.
  return "";
}

TEST(Conditions, SameAsTheDocumentation) {
  std::map<std::string, std::vector<std::string>> table;
  // Since vectors are compared in order, the conditions of one number must stand in condition_info
  // in the same order as their bullets in the document. The order of the numbers among themselves
  // does not matter, as the maps sort by key.
  for (const CONDINFO& c : condition_info) table[key_of(c)].push_back(c.wording);
  EXPECT_EQ(documented_wordings(), table);
}

// Ties three things together for the numbers 1 to 32: the conditions in the table, the meaning
// from error_meaning and the condition from default_condition. A number has either all of them or
// none.
TEST(Conditions, EveryNumberHasItsConditionsAndEveryConditionItsNumber) {
  std::map<int, int> count;
  for (const CONDINFO& c : condition_info) {
    SCOPED_TRACE(c.name);
    if (c.kind == KIND::error) {
      EXPECT_NE(error_meaning(c.n), nullptr);
      ++count[c.n];
    } else {
      // Only errors have a number. The early end and the warnings carry 0, which is how they come
      // out as "error 0" or without a number further down.
      EXPECT_EQ(c.n, 0);
    }
  }
  for (int n = 1; n <= 32; ++n) {
    SCOPED_TRACE(n);
    // Reading count[n] for a number that no condition has puts a 0 there, so a number such as 20
    // compares false with false and passes.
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
  // The words looked for are put together from the constants in force, so changing a constant
  // without its wording fails here. With ALFA_LEN at 10, for example, the wording must contain
  // "first 10 characters".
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

// The places in HOLES are filled by position. The first is the symbol or name the message is
// about, the second the symbol before it, the third an earlier name and the fourth that name's
// line; a wording uses just the ones it needs.
TEST(Conditions, HolesAreFilled) {
  EXPECT_EQ(condition_text(COND::operator_expected, HOLES{"c", "b", {}, 0}),
            "';' or an operator expected after 'b', found 'c'");
  EXPECT_EQ(condition_text(COND::same_first_ten, HOLES{"verylongname2", {}, "verylongname1", 3}),
            "'verylongname2' and 'verylongname1' (line 3) are one name: only the first 10 "
            "characters count");
  // Without a condition the text comes from the error number given as third argument: 13 has a
  // meaning of its own, while 20 has none and falls back on "unknown error".
  EXPECT_EQ(condition_text(COND::none, HOLES{}, 13), "\":=\" expected");
  EXPECT_EQ(condition_text(COND::none, HOLES{}, 20), "unknown error");
}

// The index counts bytes from 0, the column counts from 1. A tab moves to the next of the columns
// 9, 17 and so on: after seven characters it stands at column 8 and leads to 9, after eight it
// stands at column 9 and leads to 17.
TEST(DisplayColumn, TabsEveryEightAndOneColumnPerUtf8Sequence) {
  struct Case {
    const char* text;
    int index;
    int want;
  };
  // Each index is that of the 'x'. In the case with two three-byte sequences, bytes 0 to 5 take
  // columns 1 and 2 and the blank column 3, so the 'x' at byte 7 is at column 4.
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
  // The result ends just before the column asked for. In " \t x" the blank is column 1, the tab
  // reaches to column 8 and the second blank is column 9, so column 10 needs blank, tab, blank.
  // Keeping the tab itself lets a terminal spread it as it does in the source line above.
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
  // The text is LINE:COLUMN+SPAN, then the number and words. The line is put in brackets so that
  // leading blanks and an empty line show up in a comparison.
  void error(const REPORT& r) override {
    lines.push_back(place(r.at) + "+" + std::to_string(r.at.span) + ": error " +
                    std::to_string(r.n) + ": " + r.message + (r.running ? " (running)" : "") +
                    " [" + r.line + "]");
    // Only the condition survives here as a value; the end-to-end check below asks for it instead
    // of comparing words.
    conds.insert(r.cond);
  }
  void warning(const REPORT& r) override {
    lines.push_back(place(r.at) + "+" + std::to_string(r.at.span) + ": warning: " + r.message +
                    " [" + r.line + "]");
    conds.insert(r.cond);
  }
  // Written as a line among the others, so that the expected lists also fix when the compiler
  // finishes: reports before it belong to compiling, those after it to the run.
  void compiled(int errors) override { lines.push_back("compiled " + std::to_string(errors)); }
  // A stop has a place but neither span nor source line, and it adds nothing to the conditions.
  // Its column can be 0, as when the source ends early.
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

// Compares everything the observer is told, in order, so a report too many, a missing one or two
// in the wrong order fails as surely as a wrong word.
TEST(Reports, PlaceWordsAndLineOfEveryKind) {
  struct Case {
    const char* what;
    const char* src;
    std::vector<std::string> want;
  };
  // Columns can be checked by hand. In "begin x = 10 end." the 'x' is at 7 and the '=' at 9; with
  // a tab before "x = 1" the 'x' moves to 9 and the '=' to 11. A missing symbol is placed just
  // after the symbol before it: "var x" ends at column 5, so the ';' is wanted at 1:6. An early
  // end gives two entries, a report just after the last symbol and a stop at column 0, and no
  // "compiled" line.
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
      {"a long name used three times in another spelling: told once, at its first use",
       "var verylongname1;\nbegin\n  verylongname2 := 1;\n  verylongname2 := verylongname2 + "
       "1\nend.\n",
       {"3:3+13: warning: 'verylongname2' and 'verylongname1' (line 1) are one name: only the "
        "first 10 characters count [  verylongname2 := 1;]",
        "compiled 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own platform and recorder, so no output or report of one case can reach
    // the next.
    MemoryPlatform pf;
    pf.files["a b.pl0"] = c.src;
    Recorder rec;
    SessionOptions options;
    // The options hold only a pointer, so the recorder has to outlive the run.
    options.observer = &rec;
    run_file(pf, "a b.pl0", options);
    EXPECT_EQ(rec.lines, c.want);
  }
}

// Memory that runs out while the machine runs (here: at the first look at
// the clock, with values waiting) is told as a stop of the run, placed at
// the instruction executed last, on every loop.
TEST(Reports, OutOfMemoryWhileRunningIsAStopOfTheRun) {
  // Throwing from now_ms puts the failure in the middle of a run without using up any real memory.
  // The compiler has finished by then, as the "compiled 0" line shows.
  struct NoMemoryAtTheClock : MemoryPlatform {
    long long now_ms() override { throw std::bad_alloc(); }
  };
  // The three engines are separate ways to run the same code, and each must turn the exception
  // into the same status and the same kind of stop.
  for (Engine path : {Engine::reference, Engine::fast, Engine::native}) {
    SCOPED_TRACE(static_cast<int>(path));
    NoMemoryAtTheClock pf;
    // The condition 1 = 1 keeps the loop going, so the program does not come to its own end before
    // the clock is looked at.
    pf.files["p.pl0"] = "var x;\nbegin\n  x := 0;\n  while 1 = 1 do\n    x := x + 1\nend.\n";
    Recorder rec;
    SessionOptions options;
    options.observer = &rec;
    options.engine = path;
    const SessionResult r = run_file(pf, "p.pl0", options);
    EXPECT_EQ(r.status, STATUS_MEMORY);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0], "compiled 0");
    // within the loop: where each loop looks at the clock is its own
    EXPECT_TRUE(std::regex_match(rec.lines[1],
                                 std::regex("[345]:[0-9]+: stopped 71 running out of memory")))
        << rec.lines[1];
    // The console tells it too, on a line of its own after the values already printed. Only the
    // first 200 characters are shown on a failure, since the loop may have printed a great many
    // values.
    EXPECT_TRUE(pf.out.text.ends_with("\nout of memory\n")) << pf.out.text.substr(0, 200);
  }
}

// The classic console does not change with an observer: the reports and
// the warnings are its own.
TEST(Reports, TheConsoleIsTheSameWithAnObserver) {
  // The source is faulty on purpose: it declares 'x' twice and uses 'y' undeclared, so that there
  // are messages for the console to show in both runs.
  const char* src = "var x, x;\nbegin x := y; if x > 1 then; x := 3000 end.\n";
  MemoryPlatform plain, observed;
  plain.files["p.pl0"] = observed.files["p.pl0"] = src;
  Recorder rec;
  SessionOptions options;
  options.observer = &rec;
  // Both runs stand in one expression, in no fixed order; that does no harm, as each has its own
  // platform.
  EXPECT_EQ(run_file(plain, "p.pl0").status, run_file(observed, "p.pl0", options).status);
  EXPECT_EQ(plain.out.text, observed.out.text);
  EXPECT_EQ(plain.listing(), observed.listing());
  // Shows that the observer was really called. Without this the two consoles could be equal just
  // because it was never attached.
  EXPECT_EQ(rec.lines.size(), 5u);
}

// Every condition of the table is reported by one of the sources of
// pl0run's end-to-end cases, so that each is shown there as pl0run prints
// it.
TEST(Reports, EveryConditionHasAnEndToEndCase) {
  // One recorder serves all the sources, so its set of conditions grows from run to run and is
  // looked at only at the end.
  Recorder rec;
  int sources = 0;
  for (const auto& dir :
       std::filesystem::directory_iterator(std::string(PL0_SOURCE_DIR) + "/tests/golden")) {
    // Directories of other tests are left out by the start of their name, and below those without
    // a "files" directory.
    if (dir.path().filename().string().rfind("pl0run_", 0) != 0) continue;
    std::filesystem::path files = dir.path() / "files";
    if (!std::filesystem::is_directory(files)) continue;
    for (const auto& f : std::filesystem::directory_iterator(files)) {
      if (f.path().extension() != ".pl0") continue;
      // Opened as binary so that the bytes, line ends included, reach the compiler as they are on
      // disk.
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      MemoryPlatform pf;
      pf.files["prog.pl0"] = text.str();
      SessionOptions options;
      options.observer = &rec;
      // Bounds the run of each program, so that one which loops cannot hold up the test. How a run
      // ends is not looked at; only the conditions reported on the way count.
      options.step_budget = 100000;
      run_file(pf, "prog.pl0", options);
      ++sources;
    }
  }
  // Guards the search itself: if the directories or extensions were renamed, this tells it
  // directly, beside the long list of conditions that would then be missing.
  EXPECT_GT(sources, 20);
  for (const CONDINFO& c : condition_info) {
    EXPECT_TRUE(rec.conds.count(c.id)) << c.name << " is in no case of pl0run";
  }
}

TEST(Format, MessageSourceLineAndCaret) {
  // Sets only the fields that these cases depend on; the others keep the values a new REPORT has.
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
  // The gutter is five places for the number and " | ", eight columns in all. That is one tab
  // stop, so a tab in the source line still lines up with the tab copied into the caret line. A
  // six-digit number does not fit, and the gutter grows to 16 columns, again a whole number of tab
  // stops. A span of 1 gives '^' and a span of 5 gives '^' with four '~'. The number 0 is left out
  // of the heading, and so is column 0.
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
      {"line 10000 keeps the gutter of five digits",
       report(23, KIND::error, {10000, 10, 1}, "\tab", "m"), false,
       "f.pl0:10000:10: error 23: m\n"
       "10000 | \tab\n"
       "      | \t ^\n"},
      {"so does line 99999", report(23, KIND::error, {99999, 2, 1}, "ab", "m"), false,
       "f.pl0:99999:2: error 23: m\n"
       "99999 | ab\n"
       "      |  ^\n"},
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

// With nothing to tell, the summary is empty rather than a line of zeros, and a count of zero is
// left out beside the other. The flag of limit_line chooses between compiling and running; the
// error that stops either one is the 31st, one more than the 30 allowed.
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
  // Names a file that this platform does not have, so a run that took its name from standard input
  // would not give the same output as the typed one.
  named.stdin_bytes = "other.pl0\n";
  named.files["prog.pl0"] = src;
  int named_status = run_file(named, "prog.pl0").status;
  EXPECT_EQ(named_status, typed_status);
  // The typed name is not part of the output, since echoing it is the terminal's work; the prompt
  // is therefore the whole difference.
  EXPECT_EQ("Zadej jmeno souboru obsahujiciho zdrojovy text: " + named.out.text, typed.out.text);
  EXPECT_EQ(named.listing(), typed.listing());
  char c;
  EXPECT_EQ(named.read_stdin(&c, 1), 1);  // still unread
}

// The slips a learner makes most, each as pl0run shows it: the first slip's
// place, number and words, its likely fix and its note, and how many of the
// errors the listener is told are folded into it.
class Slips : public RunObserver {
 public:
  // Errors and warnings are copied into one vector in the order they arrive. fold answers with
  // positions in that vector, so it must not be changed between folding and looking the reports
  // up.
  void error(const REPORT& r) override { reports.push_back(r); }
  void warning(const REPORT& r) override { reports.push_back(r); }
  void compiled(int) override {}
  void stopped(int, bool, SOURCEPOS, const char*) override {}
  std::vector<REPORT> reports;
};

// Goes the whole way from source to message: the run collects the reports, fold groups them into
// slips, and the report that leads the first slip is compared with what should be shown.
TEST(Slips, OneMessageWithTheLikelyFix) {
  struct Case {
    const char* what;
    const char* source;
    const char* shown;  // LINE:COLUMN error N: words
    const char* hint;
    const char* note;  // LINE:COLUMN note, for a note with a place
    int folded;
    int errors;  // every error the listener is told
  };
  // The last two numbers are to be read together. For "x = 5" the compiler reports errors 13 and
  // 24 at the same place, so there are 2 errors with 1 folded and one slip remains. In the last
  // case there are 3 errors with 1 folded into the first slip, so the error on the next line stays
  // outside it.
  const Case cases[] = {
      {"'then' missing before the next line",
       "var x, y;\nbegin\n  x := 3;\n  if x > 2\n    y := 1\nend.\n",
       "4:11 error 16: 'then' expected after '2', found 'y'", "", "", 1, 2},
      {"'do' missing before the next line",
       "var n;\nbegin\n  n := 3;\n  while n > 0\n    n := n - 1\nend.\n",
       "4:14 error 18: 'do' expected after '0', found 'n'", "", "", 1, 2},
      {"a missing relation is no missing 'then'",
       "var x;\nbegin\n  x := 1;\n  if x then x := 2\nend.\n",
       "4:7 error 22: '=', '#', '<', '<=', '>' or '>=' expected after 'x', found 'then'", "", "", 0,
       1},
      {"a misspelt keyword", "var n;\nbegin\n  n := 3;\n  whiel n > 0 do\n    n := n - 1\nend.\n",
       "4:3 error 11: cannot assign to 'whiel': it is not declared", "did you mean 'while'?", "", 2,
       3},
      {"keywords in capitals", "VAR x; BEGIN x := 1 END.\n",
       "1:1 error 7: a statement expected after the declarations, found 'V'",
       "keywords are written in lower case: 'var'", "", 5, 6},
      {"a capital in a keyword", "var x;\nbegin\n  x := 1;\n  If x = 1 then x := 2\nend.\n",
       "4:3 error 10: a statement cannot start with 'I'",
       "keywords are written in lower case: 'if'", "", 0, 1},
      {"'=' to assign", "var x;\nbegin\n  x = 5\nend.\n",
       "3:5 error 13: ':=' expected after 'x', found '='", "use ':=' to assign; '=' compares", "",
       1, 2},
      {"'==' to compare", "var x;\nbegin\n  x := 1;\n  if x == 1 then x := 2\nend.\n",
       "4:9 error 24: an expression cannot start with '='", "'=' compares: write it once", "", 0,
       1},
      {"'=>' for '>='", "var x;\nbegin\n  x := 1;\n  if x => 1 then x := 2\nend.\n",
       "4:9 error 24: an expression cannot start with '>'", "'=>' is no relation: write '>='", "",
       0, 1},
      {"a number too long and too big", "var x;\nbegin\n  x := 100000\nend.\n",
       "3:8 error 30: the number 100000 has more than 5 digits", "", "", 1, 2},
      {"an output statement", "var i;\nbegin\n  i := 1;\n  write i\nend.\n",
       "4:3 error 11: cannot assign to 'write': it is not declared",
       "PL/0 has no output statement: every assignment prints the value it stores", "", 1, 2},
      {"print", "var x;\nbegin\n  print x\nend.\n",
       "3:3 error 11: cannot assign to 'print': it is not declared",
       "PL/0 has no output statement: every assignment prints the value it stores", "", 1, 2},
      {"a missing inner 'end'",
       "var a;\nbegin\n  a := 1;\n  while a < 3 do\n  begin\n    a := a + 1;\nend.\n",
       "7:4 error 17: 'end' expected before '.'", "",
       "2:1 the 'begin' that 'end' would close opened here", 0, 1},
      {"a missing ')'", "var a, b;\nbegin\n  a := 1;\n  b := (a + 2 * (a - 1);\nend.\n",
       "4:24 error 22: ')' expected after ')', found ';'", "",
       "4:8 the '(' that ')' would close opened here", 0, 1},
      {"a misspelt variable", "var count, y;\nbegin\n  count := 1;\n  y := cont + 1\nend.\n",
       "4:8 error 1: 'cont' is not declared", "did you mean 'count'?", "", 0, 1},
      {"a misspelt procedure",
       "var count;\nprocedure square;\n  count := count * count;\nbegin\n  count := 3;\n  call "
       "squar\nend.\n",
       "6:8 error 11: cannot call 'squar': it is not declared", "did you mean 'square'?", "", 0, 1},
      {"a short name guesses nothing", "var x;\nbegin\n  y := 1\nend.\n",
       "3:3 error 11: cannot assign to 'y': it is not declared", "", "", 0, 1},
      {"a comma missing between variables", "var x y;\nbegin x := 1; y := 2 end.\n",
       "1:6 error 5: ';' expected after 'x' to end the variable declarations, found 'y'",
       "names in one list are separated by ','", "", 5, 6},
      {"a comma missing between constants", "const a = 1 b = 2;\nvar x;\nx := a.\n",
       "1:12 error 5: ';' expected after '1' to end the constant definitions, found 'b'",
       "names in one list are separated by ','", "", 0, 1},
      {"':=' in a constant", "const a := 5;\nvar x;\nx := a.\n",
       "1:9 error 1: a constant is defined with '=', not ':='", "", "", 0, 1},
      {"no ';' after a procedure's name", "var x;\nprocedure p\nbegin x := 1 end;\ncall p.\n",
       "2:12 error 5: ';' expected after 'p' to end the procedure's heading, found 'begin'", "", "",
       0, 1},
      {"two slips on two lines stay two", "var x;\nbegin\n  x = 1;\n  x := (2\nend.\n",
       "3:5 error 13: ':=' expected after 'x', found '='", "use ':=' to assign; '=' compares", "",
       1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform pf;
    pf.files["prog.pl0"] = c.source;
    Slips slips;
    SessionOptions options;
    options.observer = &slips;
    options.step_budget = 1000;
    run_file(pf, "prog.pl0", options);
    ASSERT_FALSE(slips.reports.empty());
    int errors = 0;
    // Warnings are in the same vector but are not counted, since the expected number is that of
    // the errors alone.
    for (const REPORT& r : slips.reports) errors += r.kind == KIND::error ? 1 : 0;
    EXPECT_EQ(errors, c.errors);
    std::vector<SLIP> folded = fold(slips.reports);
    ASSERT_FALSE(folded.empty());
    // The lead is a position, not a copy, and need not be the first report: a later one can lead
    // when it is the cause of those before it.
    const REPORT& lead = slips.reports[folded[0].lead];
    EXPECT_EQ(std::to_string(lead.at.line) + ":" + std::to_string(lead.at.column) + " error " +
                  std::to_string(lead.n) + ": " + lead.message,
              c.shown);
    EXPECT_EQ(lead.hint, c.hint);
    // The place in opened_at is read only when there is a note; otherwise the expected text is
    // empty, without a place.
    std::string note = lead.note.empty()
                           ? ""
                           : std::to_string(lead.opened_at.line) + ":" +
                                 std::to_string(lead.opened_at.column) + " " + lead.note;
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(static_cast<int>(folded[0].folded.size()), c.folded);
  }
}

// A folded report is never lost: every report is in exactly one slip.
TEST(Slips, FoldKeepsEveryReportOnce) {
  // The last argument says how many of the reports just before this one it caused. It is 0 unless
  // given.
  auto at = [](int line, int column, COND c, int causes = 0) {
    REPORT r;
    r.cond = c;
    r.at = SOURCEPOS{line, column, 1};
    r.causes = causes;
    return r;
  };
  // Seven reports make four slips: 0 with 1, which share a place; 3 with 2, because 3 has one
  // cause to its name; 4 with 5, which are on one line; and 6 alone.
  const std::vector<REPORT> reports = {
      at(1, 5, COND::becomes_expected),  at(1, 5, COND::factor_start),
      at(2, 3, COND::operator_expected), at(3, 1, COND::then_missing, 1),
      at(4, 2, COND::statement_start),   at(4, 9, COND::becomes_expected),
      at(5, 1, COND::end_expected)};
  std::vector<SLIP> slips = fold(reports);
  std::vector<int> seen(reports.size());
  for (const SLIP& s : slips) {
    ++seen[s.lead];
    for (std::size_t k : s.folded) ++seen[k];
  }
  // A 0 would mean a report that was lost, a 2 one that is shown in two slips.
  for (int n : seen) EXPECT_EQ(n, 1);
  // Stops the test before slips[1] and slips[2] are read if fewer slips came back.
  ASSERT_EQ(slips.size(), 4U);
  EXPECT_EQ(slips[1].lead, 3U);  // the missing 'then' leads what it caused
  EXPECT_EQ(slips[1].folded, std::vector<std::size_t>{2});
  EXPECT_EQ(slips[2].folded, std::vector<std::size_t>{5});  // the rest of a line thrown off
}

TEST(Hints, NearestName) {
  const std::string_view names[] = {"while", "count", "square", "x"};
  struct Case {
    std::string_view word, want;
  };
  // One edit is a letter added, dropped or changed, or two neighbours swapped: "cont" lacks one
  // letter of "count", but "cnt" lacks two and gives nothing. An empty answer means no guess. "y"
  // is only one change away from "x" and still gets none, because with a single letter almost
  // anything would be near.
  const Case cases[] = {
      {"whiel", "while"},  // two neighbours swapped
      {"cont", "count"},  {"squar", "square"}, {"sqare", "square"},
      {"wile", "while"},  {"count", ""},  // the name itself
      {"y", ""},                          // too short to guess
      {"abc", ""},        {"cnt", ""},    // two edits for a short word
  };
  for (const Case& c : cases) EXPECT_EQ(nearest(c.word, names), c.want) << c.word;
}

}  // namespace
}  // namespace pl0

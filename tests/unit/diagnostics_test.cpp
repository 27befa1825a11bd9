// What pl0run's messages are made of: the meaning of every error number,
// kept the same as docs/errors.md; columns as editors count them; and the
// place a whole run gives each error and each early stop.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "diagnostics/errors.h"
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
  }
}

// Every report of a run, as pl0run would print it, without the file name.
class Recorder : public RunObserver {
 public:
  void error(const REPORT& r) override {
    lines.push_back(place(r.at) + "error " + std::to_string(r.n) + (r.running ? " running" : ""));
  }
  void compiled(int errors) override { lines.push_back("compiled " + std::to_string(errors)); }
  void stopped(int status, bool running, SOURCEPOS at, const char* message) override {
    lines.push_back(place(at) + "stopped " + std::to_string(status) +
                    (running ? " running " : " ") + message);
  }
  std::vector<std::string> lines;

 private:
  static std::string place(SOURCEPOS at) {
    return std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
  }
};

TEST(Places, OfEveryErrorAndStop) {
  struct Case {
    const char* what;
    const char* src;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"the marked symbol where it starts",
       "var x;\nbegin x = 10 end.\n",
       {"2:9: error 13", "2:9: error 24", "compiled 2"}},
      {"after a tab",
       "var x;\nbegin\n\tx = 1\nend.\n",
       {"3:11: error 13", "3:11: error 24", "compiled 2"}},
      {"after UTF-8 bytes",
       "var x;\nbegin x := \xc3\xbc\xc3\xbc 1 2 end.\n",
       {"2:17: error 23", "compiled 1"}},
      {"a long identifier", "begin\n  verylongname := 1\nend.\n", {"2:3: error 11", "compiled 1"}},
      {"a number of six digits",
       "var x;\nbegin x :=  000001 end.\n",
       {"2:13: error 30", "compiled 1"}},
      {"the symbol after the end", "begin end\n\n  begin", {"3:3: error 9", "compiled 1"}},
      {"a division at its operator, while running",
       "var x;\nbegin\n  x := 1;\n  x := 8 /\n    (x - 1)\nend.\n",
       {"compiled 0", "4:10: error 31 running"}},
      {"a stack overflow at the call",
       "procedure p;\nbegin\n  call p\nend;\ncall p.\n",
       {"compiled 0", "3:8: stopped 1 running stack overflow (more than 500 cells)"}},
      {"the source ends too early",
       "var x;\nbegin x := 1\n",
       {"3:0: stopped 2 program incompleted"}},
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

// The session without the prompt: the console of a typed name, less the
// prompt, and standard input never read.
TEST(RunFile, TheConsoleOfATypedNameWithoutThePrompt) {
  const std::string src = "var x;\nbegin x := 7 end.\n";
  MemoryPlatform typed;
  typed.stdin_bytes = "prog.pl0\n";
  typed.files["prog.pl0"] = src;
  int typed_status = run(typed);

  MemoryPlatform named;
  named.stdin_bytes = "other.pl0\n";
  named.files["prog.pl0"] = src;
  int named_status = run_file(named, "prog.pl0");
  EXPECT_EQ(named_status, typed_status);
  EXPECT_EQ("Zadej jmeno souboru obsahujiciho zdrojovy text: " + named.out.text, typed.out.text);
  EXPECT_EQ(named.listing(), typed.listing());
  char c;
  EXPECT_EQ(named.read_stdin(&c, 1), 1);  // still unread
}

}  // namespace
}  // namespace pl0

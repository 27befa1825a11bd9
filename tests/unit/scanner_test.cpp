// The scanner on its own: symbols, names, numbers and error 30, fed from a
// source held in memory.
#include "scanner/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/reader.h"
#include "source_fixture.h"

namespace pl0 {
namespace {

struct Scanned {
  std::vector<SYMBOL> syms;
  std::vector<std::string> ids;  // id after each identifier or keyword
  std::vector<int> nums;         // num after each number
  int errors = 0;
  std::string console;
};

// Scans the whole text (plus a final period line, so the reader never runs
// dry mid-test) until the period.
Scanned scan(const std::string& text) {
  SourceFixture f(text + "\n.\n");
  SCANNER& sc = f.sc;
  Scanned out;
  for (;;) {
    sc.getsym();
    if (sc.sym == period && f.rd->line[0] == '.') break;
    out.syms.push_back(sc.sym);
    if (sc.sym == ident || sc.sym >= beginsym || sc.sym == oddsym) out.ids.push_back(sc.id.text);
    if (sc.sym == number) out.nums.push_back(sc.num);
  }
  out.errors = f.rd->err;
  out.console = f.console();
  return out;
}

TEST(Scanner, Symbols) {
  struct Case {
    const char* src;
    std::vector<SYMBOL> want;
  };
  const Case cases[] = {
      {"a:=1", {ident, becomes, number}},
      {": =", {null, eql}},
      {":", {null}},
      {"<>", {neq}},
      {"#", {neq}},
      {"<=", {leq}},
      {">=", {geq}},
      {"< =", {lss, eql}},
      {"=<", {eql, lss}},
      {"=>", {eql, gtr}},
      {"><", {gtr, lss}},
      {"<\n=", {lss, eql}},  // no symbol spans a line end
      {"+-*/%(),;", {plus, minus, times, slash, modulo, lparen, rparen, comma, semicolon}},
      {"Begin", {null, ident}},
      {"BEGIN", {null, null, null, null, null}},
      {"! _ { ~", {null, null, null, null}},
      {"begin call const do end if odd procedure then var while",
       {beginsym, callsym, constsym, dosym, endsym, ifsym, oddsym, procsym, thensym, varsym,
        whilesym}},
      {"procedurex procedure1 whilst b e", {ident, ident, ident, ident, ident}},
      {"12ab", {number, ident}},
      {"a\xe9z", {ident, ident}},  // a byte above 127 separates like a blank
      {"a\tb\x01"
       "c",
       {ident, ident, ident}},
      {"ab\ncd", {ident, ident}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(scan(c.src).syms, c.want);
  }
}

TEST(Scanner, IdentifiersKeepTenCharacters) {
  Scanned s = scan("abcdefghijk:=5 abcdefghij; abcdefghijxyz x1y2z3");
  EXPECT_EQ(s.syms, (std::vector<SYMBOL>{ident, becomes, number, ident, semicolon, ident, ident}));
  EXPECT_EQ(s.ids, (std::vector<std::string>{"abcdefghij", "abcdefghij", "abcdefghij", "x1y2z3"}));
}

TEST(Scanner, NumbersSaturateAndSixDigitsDrawError30) {
  struct Case {
    const char* src;
    int num;
    int errors;
  };
  const Case cases[] = {
      {"0", 0, 0},         {"2048", 2048, 0},    {"00042", 42, 0},
      {"000042", 42, 1},   {"32767", 32767, 0},  {"32768", 32767, 0},
      {"99999", 32767, 0}, {"123456", 32767, 1}, {"000000", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Scanned s = scan(c.src);
    ASSERT_EQ(s.nums.size(), 1u);
    EXPECT_EQ(s.nums[0], c.num);
    EXPECT_EQ(s.errors, c.errors);
  }
}

TEST(Scanner, Error30MarkedAfterTheLookahead) {
  // The number and the character after it are read before the report.
  Scanned s = scan("x 1234567;");
  EXPECT_NE(s.console.find("\n****         -30\n"), std::string::npos) << s.console;
}

TEST(Scanner, OtherSymbolsLeaveIdAndNum) {
  SourceFixture f("abc 12 = ; begin 7 .\n");
  SCANNER& sc = f.sc;
  sc.getsym();
  sc.getsym();
  sc.getsym();  // "="
  EXPECT_STREQ(sc.id.text, "abc");
  EXPECT_EQ(sc.num, 12);
  sc.getsym();  // ";"
  sc.getsym();  // "begin" changes id but not num
  EXPECT_STREQ(sc.id.text, "begin");
  EXPECT_EQ(sc.num, 12);
  sc.getsym();  // 7 changes num but not id
  EXPECT_STREQ(sc.id.text, "begin");
  EXPECT_EQ(sc.num, 7);
}

}  // namespace
}  // namespace pl0

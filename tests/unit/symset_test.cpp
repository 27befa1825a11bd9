// The symbol sets and the recovery routine test.
#include "diagnostics/symset.h"

#include <gtest/gtest.h>

#include "source_fixture.h"

namespace pl0 {
namespace {

TEST(SymSet, UnionGivesExactOnesAndClearZeroes) {
  SYMSET a, b;
  // Nonzero values other than 1 show that the union normalises: 7, -3 and 2 must each come out as
  // exactly 1, neither kept nor added up.
  a.flag[ident] = 7;
  b.flag[number] = -3;
  b.flag[34] = 2;
  sjednot(a, b);
  EXPECT_EQ(a.flag[ident], 1);
  EXPECT_EQ(a.flag[number], 1);
  EXPECT_EQ(a.flag[34], 1);
  EXPECT_EQ(a.flag[plus], 0);
  EXPECT_EQ(b.flag[number], -3);  // the second set does not change
  nuluj(a);
  for (std::int16_t f : a.flag) EXPECT_EQ(f, 0);
}

TEST(SymSet, StartSets) {
  STARTSETS s;
  s.init();
  int decl = 0, stat = 0, fac = 0;
  // A sum equals the number of members only while each flag is 0 or 1, so the totals below check
  // both.
  for (int k = 0; k < 35; ++k) {
    decl += s.declbegsys.flag[k];
    stat += s.statbegsys.flag[k];
    fac += s.facbegsys.flag[k];
  }
  EXPECT_EQ(decl, 3);
  EXPECT_EQ(stat, 4);
  EXPECT_EQ(fac, 3);
  EXPECT_TRUE(s.declbegsys[procsym]);
  EXPECT_FALSE(s.statbegsys[ident]);
  EXPECT_TRUE(s.facbegsys[lparen]);
}

// test on the symbols of one line, with one error at most.
struct Recovery {
  int errors;
  // The symbol still current when test returns, not yet consumed.
  SYMBOL stopped_at;
  std::string console;
};

Recovery recover(const char* text, std::initializer_list<SYMBOL> s1,
                 std::initializer_list<SYMBOL> s2) {
  SourceFixture f(text);
  SCANNER& sc = f.sc;
  // test judges the current symbol, so the first one must be read before the call.
  sc.getsym();
  SYMSET a, b;
  for (SYMBOL s : s1) a.flag[s] = 1;
  for (SYMBOL s : s2) b.flag[s] = 1;
  // Copies from before the call, to show that test leaves both of its sets unchanged.
  SYMSET a0 = a, b0 = b;
  test(sc, *f.rd, a, b, 19);
  EXPECT_EQ(0, std::memcmp(&a, &a0, sizeof a));
  EXPECT_EQ(0, std::memcmp(&b, &b0, sizeof b));
  return Recovery{f.rd->err, sc.sym, f.console()};
}

TEST(Recovery, InFirstSetReportsAndConsumesNothing) {
  Recovery r = recover("; x .", {semicolon}, {period});
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.stopped_at, semicolon);
}

TEST(Recovery, InSecondSetReportsOnceAndConsumesNothing) {
  Recovery r = recover(". x ;", {semicolon}, {period});
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.stopped_at, period);
}

TEST(Recovery, SkipsSilentlyToAStopSymbol) {
  // x, 1, + and ( are in neither set and are skipped; procsym, from the second set, stops the skip
  // before the semicolon is reached.
  Recovery r = recover("x 1 + ( procedure ;", {semicolon}, {procsym});
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.stopped_at, procsym);
  // 19 is the error number recover passes to test.
  EXPECT_NE(r.console.find("\n**** -19\n"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace pl0

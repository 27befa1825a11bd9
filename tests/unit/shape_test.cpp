// The shape of the code (compiler/shape.h) that the fast loops plan from
// and the playground names frames by: the bodies with their levels and
// parents, the heights, the entries and the straight runs of a small
// program; the levels through the calls; the expression depth; and the code
// whose shape is not known, which the fast loops leave to the reference
// loop.
#include "compiler/shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace pl0 {
namespace {

using Code = std::vector<INSTRUCTION>;

constexpr FCT bad_f(int f) { return static_cast<FCT>(f); }
constexpr int U = SHAPE::UNKNOWN;

// var n; procedure p; begin n := n - 1; if n # 0 then call p end;
// begin n := 2; call p end.
const Code countdown = {
    {jmp, 0, 13}, {jmp, 0, 2}, {ing, 0, 3}, {lod, 1, 3}, {lit, 0, 1},  {opr, 0, 3},
    {sto, 1, 3},  {lod, 1, 3}, {lit, 0, 0}, {opr, 0, 9}, {jpc, 0, 12}, {cal, 1, 2},
    {ret, 0, 0},  {ing, 0, 4}, {lit, 0, 2}, {sto, 0, 3}, {cal, 0, 2},  {ret, 0, 0},
};

TEST(Shape, OfTheCountdown) {
  const SHAPE s = shape_of(countdown);
  EXPECT_TRUE(s.known);
  ASSERT_EQ(s.bodies.size(), 2u);
  // p, declared in the main program, then the main program
  EXPECT_EQ(s.bodies[0].begin, 2);
  EXPECT_EQ(s.bodies[0].end, 12);
  EXPECT_EQ(s.bodies[0].level, 1);
  EXPECT_EQ(s.bodies[0].parent, 1);
  EXPECT_TRUE(s.bodies[0].entered);
  EXPECT_EQ(s.bodies[1].begin, 13);
  EXPECT_EQ(s.bodies[1].end, 17);
  EXPECT_EQ(s.bodies[1].level, 0);
  EXPECT_EQ(s.bodies[1].parent, -1);
  EXPECT_TRUE(s.bodies[1].entered);
  // t - b before each index: p's frame ends at b + 2, main's at b + 3; the
  // jmp of p's block runs never.
  EXPECT_EQ(s.height, (std::vector<int>{-1, U, -1, 2, 3, 4, 3, 2, 3, 4, 3, 2, 2, -1, 3, 4, 3, 3}));
  EXPECT_EQ(s.level, (std::vector<int>{-1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
  // the start, p's body, the jpc's target and the cal's return, main's
  // body, the return of main's cal
  std::vector<int> entries;
  for (int k = 0; k < static_cast<int>(s.entry.size()); ++k)
    if (s.entry[static_cast<std::size_t>(k)]) entries.push_back(k);
  EXPECT_EQ(entries, (std::vector<int>{0, 2, 12, 13, 17}));
  // up to and with the next jmp, cal or ret; a jpc goes straight on
  EXPECT_EQ(s.straight, (std::vector<int>{1, 1, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 4, 3, 2, 1, 1}));
  EXPECT_EQ(s.depth, 2);  // n # 0 on p's frame
  EXPECT_EQ(s.body_of(7), 0);
  EXPECT_EQ(s.body_of(13), 1);
  EXPECT_EQ(s.body_of(1), -1);
}

TEST(Shape, ABodyThatNothingEnters) {
  // procedure p; ; procedure q; ; call p.  q's body is a body with its
  // parent, and no heights: it never runs.
  const Code code = {{jmp, 0, 7}, {jmp, 0, 2}, {ing, 0, 3}, {ret, 0, 0}, {jmp, 0, 5},
                     {ing, 0, 3}, {ret, 0, 0}, {ing, 0, 3}, {cal, 0, 2}, {ret, 0, 0}};
  const SHAPE s = shape_of(code);
  EXPECT_TRUE(s.known);
  ASSERT_EQ(s.bodies.size(), 3u);
  EXPECT_EQ(s.bodies[1].begin, 5);
  EXPECT_EQ(s.bodies[1].end, 6);
  EXPECT_FALSE(s.bodies[1].entered);
  EXPECT_EQ(s.bodies[1].level, -1);
  EXPECT_EQ(s.bodies[1].parent, 2);
  EXPECT_EQ(s.bodies[0].parent, 2);
  EXPECT_EQ(s.height[5], U);
  EXPECT_EQ(s.level[5], -1);
  EXPECT_FALSE(s.entry[5]);
}

// The level of each body, from the main program's through the calls.
TEST(Shape, LevelsThroughTheCalls) {
  // main at 7..10 calls p (2..6, level 1), which calls q (11..13, level 2,
  // declared in p) and itself; 1 is the jmp of p's block, which nothing
  // enters.
  const Code code = {{jmp, 0, 7}, {jmp, 0, 2}, {ing, 0, 3}, {cal, 0, 11}, {cal, 1, 2},
                     {lod, 1, 3}, {ret, 0, 0}, {ing, 0, 4}, {cal, 0, 2},  {sto, 0, 3},
                     {ret, 0, 0}, {ing, 0, 3}, {sto, 2, 3}, {ret, 0, 0}};
  const std::vector<int> want = {-1, -1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2};
  EXPECT_EQ(shape_of(code).level, want);
  // One body entered at two levels: nothing is known.
  const Code twice = {{jmp, 0, 3}, {ing, 0, 3}, {ret, 0, 0}, {ing, 0, 3},
                      {cal, 0, 1}, {cal, 1, 1}, {ret, 0, 0}};
  EXPECT_EQ(shape_of(twice).level, std::vector<int>(twice.size(), -1));
  EXPECT_EQ(shape_of(Code{{lit, 0, 1}}).level, std::vector<int>{-1});
}

// procedure p; procedure q; call p; call q; call p.  q calls p at p's
// block's jmp (1), which the compiler fixes up to p's ing only after q: a
// frame arrives there, and its body has the level of p's body.
TEST(Shape, ACallOfTheDeclaringBlockArrivesAtItsJump) {
  const Code code = {{jmp, 0, 9}, {jmp, 0, 6}, {jmp, 0, 3}, {ing, 0, 3}, {cal, 2, 1}, {ret, 0, 0},
                     {ing, 0, 3}, {cal, 0, 3}, {ret, 0, 0}, {ing, 0, 3}, {cal, 0, 6}, {ret, 0, 0}};
  const SHAPE s = shape_of(code);
  EXPECT_TRUE(s.known);
  EXPECT_EQ(s.height[1], -1);
  EXPECT_TRUE(s.entry[1]);
  EXPECT_EQ(s.straight[1], 1);
  EXPECT_EQ(s.level, (std::vector<int>{-1, -1, -1, 2, 2, 2, 1, 1, 1, 0, 0, 0}));
  // reached at another level through the jmp: nothing is known
  Code other = code;
  other[4].l = 1;
  EXPECT_EQ(shape_of(other).level, std::vector<int>(other.size(), -1));
}

// The deepest an expression reaches above its frame, and -1 for code whose
// expressions are not straight-line; each snippet is the main program's
// body, between its ing (3 cells) and a ret.
TEST(Shape, ExpressionDepth) {
  struct Depth {
    const char* what;
    Code code;
    int want;
  };
  const Depth cases[] = {
      {"no code", {}, 0},
      {"x := 1", {{lit, 0, 1}, {sto, 0, 3}}, 1},
      {"x := a + b * c",
       {{lod, 0, 3}, {lod, 0, 4}, {lod, 0, 5}, {opr, 0, opr_mul}, {opr, 0, opr_add}, {sto, 0, 3}},
       3},
      {"neg and odd take nothing",
       {{lit, 0, 1},
        {opr, 0, opr_neg},
        {lit, 0, 2},
        {opr, 0, opr_odd},
        {opr, 0, opr_eql},
        {jpc, 0, 0}},
       2},
      {"unknown oprs take nothing",
       {{lit, 0, 1}, {lit, 0, 2}, {opr, 0, 14}, {opr, 0, -1}, {sto, 0, 3}, {sto, 0, 4}},
       2},
      {"an f outside the table takes nothing", {{lit, 0, 1}, {bad_f(9), 0, 0}, {sto, 0, 3}}, 1},
      {"a value left under a call", {{lit, 0, 1}, {cal, 0, 1}, {sto, 0, 3}}, -1},
      {"a value left under a jmp", {{lit, 0, 1}, {jmp, 0, 5}, {sto, 0, 3}}, -1},
      {"a value left under a ret", {{lit, 0, 1}, {ret, 0, 0}}, -1},
      {"a value left under an ing", {{lit, 0, 1}, {ing, 0, 3}}, -1},
      {"a sto with nothing to store", {{sto, 0, 3}}, -1},
      {"an opr with no values", {{opr, 0, opr_add}}, -1},
      {"an opr with one value of two", {{lit, 0, 1}, {opr, 0, opr_add}, {sto, 0, 3}}, -1},
  };
  for (const Depth& c : cases) {
    SCOPED_TRACE(c.what);
    Code body = {{jmp, 0, 1}, {ing, 0, 3}};
    body.insert(body.end(), c.code.begin(), c.code.end());
    body.push_back({ret, 0, 0});
    const SHAPE s = shape_of(body);
    EXPECT_EQ(s.depth, c.want);
    EXPECT_EQ(s.known, c.want >= 0);
  }
}

// Code no compiler makes, whose heights cannot be known at every index.
TEST(Shape, UnknownWhereHeightsDisagree) {
  struct Case {
    const char* what;
    Code code;
  };
  const Case cases[] = {
      {"no opening jmp", {{ing, 0, 3}, {ret, 0, 0}}},
      {"a body that is no ing", {{jmp, 0, 1}, {lit, 0, 1}, {ret, 0, 0}}},
      {"a body without a ret", {{jmp, 0, 1}, {ing, 0, 3}, {lit, 0, 1}, {sto, 0, 3}}},
      {"a jpc to a higher stack",
       {{jmp, 0, 1}, {ing, 0, 3}, {lit, 0, 1}, {lit, 0, 0}, {jpc, 0, 2}, {sto, 0, 3}, {ret, 0, 0}}},
      {"a jmp past the code", {{jmp, 0, 1}, {ing, 0, 3}, {jmp, 0, 9}, {ret, 0, 0}}},
      {"a cal into the middle of a body", {{jmp, 0, 1}, {ing, 0, 3}, {cal, 0, 3}, {ret, 0, 0}}},
      {"a frame below its base", {{jmp, 0, 1}, {ing, 0, -2}, {ret, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SHAPE s = shape_of(c.code);
    EXPECT_FALSE(s.known);
    EXPECT_EQ(s.depth, -1);
  }
}

}  // namespace
}  // namespace pl0

// The grader's cases: constants set before compiling, the requirements on
// a program's code, the scored SPEC, and the points a run earns.
#include "grading/cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "grading/assignment.h"
#include "grading/requirements.h"

namespace pl0 {
namespace {

Case one_case(std::vector<FINALVALUE> constants, std::vector<FINALVALUE> values) {
  Case c;
  c.constants = std::move(constants);
  c.expect.values = std::move(values);
  c.points.assign(c.expect.values.size(), 1);
  return c;
}

// A main program's constant takes the case's value; a procedure's constant
// of the same name keeps its own, and a constant the program lacks is told.
TEST(Presets, OnlyTheMainProgramsConstants) {
  struct Row {
    const char* what;
    const char* src;
    std::vector<FINALVALUE> set;
    const char* want;            // the final state
    std::vector<bool> declared;  // for each of set
  };
  const Row rows[] = {
      {"the main program's constant",
       "const n = 10; var s; s := n * 2.",
       {{"n", 7}},
       "s = 14\n",
       {true}},
      {"a procedure's own constant is its own",
       "const n = 1; var s, t;\nprocedure p; const n = 5; begin t := n end;\nbegin s := n; call p "
       "end.",
       {{"n", 9}},
       "s = 9\nt = 5\n",
       {true}},
      {"a constant the program lacks", "var s; s := 3.", {{"n", 7}}, "s = 3\n", {false}},
      {"two at once, the first ten letters",
       "const abcdefghijk = 1, m = 2; var s; s := abcdefghijk + m.",
       {{"abcdefghij", 100}, {"m", 20}},
       "s = 120\n",
       {true, true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<CONSTPRESET> presets = presets_of(one_case(r.set, {}));
    RunSetup setup;
    setup.presets = &presets;
    RunResult run = run_program("prog.pl0", r.src, {}, setup);
    EXPECT_EQ(run.ended, Verdict::pass) << run.diagnostic;
    EXPECT_EQ(final_lines(run.final), r.want);
    for (std::size_t k = 0; k < presets.size(); ++k) EXPECT_EQ(presets[k].declared, r.declared[k]);
  }
}

// Each requirement on code that meets it and code that misses it.
TEST(Requirements, CheckedOnTheCode) {
  struct Row {
    const char* require;
    const char* src;
    const char* why;  // empty: met
  };
  const Row rows[] = {
      {"procedure", "var s; s := 1.", "no procedure is declared"},
      {"procedure", "var s; procedure p; s := 1; call p.", ""},
      {"recursion", "var s; procedure p; s := 1; call p.", "no procedure calls itself"},
      {"recursion", "var s; procedure p; begin s := s + 1; if s < 3 then call p end; call p.", ""},
      {"recursion",  // through another procedure, declared inside it
       "var s;\nprocedure p;\n  procedure q; if s < 3 then call p;\n  begin s := s + 1; call q "
       "end;\n"
       "call p.",
       ""},
      {"recursion",  // a call of a sibling that does not call back
       "var s; procedure p; s := 1; procedure q; call p; call q.", "no procedure calls itself"},
      {"no %", "var s; s := 7 % 3.", "'%' is used on line 1"},
      {"no %", "var s; s := 7 / 3.", ""},
      {"no -", "var s;\nbegin\n  s := -7\nend.", "'-' is used on line 3"},
      {"no odd", "var s; if odd 3 then s := 1.", "'odd' is used on line 1"},
      {"no literal answer", "var s; s := 385.",
       "the number 385 on line 1 is the expected value of s"},
      {"no literal answer", "const a = 385; var s; s := a.",
       "the constant a = 385 on line 1 is the expected value of s"},
      {"no literal answer", "var s; s := -385.",
       "the number 385 on line 1 is the expected value of s"},
      {"no literal answer", "var s; s := 384 + 1.", ""},
      {"no literal answer", "const n = 385; var s; s := n.", ""},  // the constant the case sets
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.require) + ": " + r.src);
    Requirement q;
    std::string why;
    ASSERT_TRUE(parse_requirement(r.require, q, why)) << why;
    EXPECT_EQ(requirement_name(q), r.require);
    Case c = one_case({{"n", 385}}, {{"s", 385}});
    std::vector<CONSTPRESET> presets = presets_of(c);
    RunSetup setup;
    setup.presets = &presets;
    std::string told = "not run";
    setup.look = [&](const RUNSTATE& st) { told = missed(q, st, r.src, c); };
    run_program("prog.pl0", r.src, {}, setup);
    EXPECT_EQ(told, r.why);
  }
}

// The scored lines, and every problem of one told with its line.
TEST(ScoredAssignment, ReadAndRefused) {
  Assignment a;
  bool values = false;
  std::vector<SpecProblem> p = parse_assignment(
      "credit: partial\nrequire: recursion (2 points)\n[case small]\nconst n = 3\ns = 6 (3 "
      "points)\n"
      "[case big]\npoints: 5\nconst n = 10\ns = 55\nt = 1\n",
      a, values);
  EXPECT_TRUE(p.empty());
  EXPECT_TRUE(values && a.scored && a.credit_stopped);
  ASSERT_EQ(a.cases.size(), 2u);
  EXPECT_EQ(a.cases[0].worth(), 3);
  EXPECT_EQ(a.cases[1].worth(), 5);
  EXPECT_EQ(a.worth(), 10);
  EXPECT_EQ(constants_text(a.cases[1].constants), "n = 10");

  const char* bad =
      "s = 1\n"               // 1: a value, then
      "[case a]\n"            // 2: a case after values of no case
      "credit: maybe\n"       // 3
      "require: goto\n"       // 4
      "require: no ^\n"       // 5
      "weight: 3\n"           // 6
      "const n = 5000\n"      // 7
      "t = 2 (two points)\n"  // 8
      "[case]\n";             // 9
  Assignment b;
  p = parse_assignment(bad, b, values);
  std::vector<std::string> got;
  got.reserve(p.size());
  for (const SpecProblem& q : p) got.push_back(std::to_string(q.line) + ": " + q.message);
  const std::vector<std::string> want = {
      "2: a [case] line after values that belong to no case",
      "3: 'maybe' is not a credit rule (partial or none)",
      "4: 'goto' is not a requirement (procedure, recursion, no OPERATOR, no literal answer)",
      "5: '^' is not an operator (+ - * / % odd = # < <= > >=)",
      "6: 'weight:' is not a setting (credit, require, points)",
      "7: '5000' is not a constant of PL/0 (0 to 2048)",
      "8: 'two' is not a number of points (0 to 1000000)",
      "9: '[case]' is not '[case NAME]', a NAME without blanks, commas or quotes",
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace pl0

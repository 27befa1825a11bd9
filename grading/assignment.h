// grading/assignment.h: an assignment as a SPEC describes it: its cases, each
// with the constants it sets before the program is compiled and the final
// values it expects, the points they are worth, the credit rule for values
// that were right when a run stopped early, and the requirements on the
// program's code. A SPEC of "name = value" lines alone is one case without
// points, graded as ever; every other line is of the scored form:
//   credit: partial | none          before the first case
//   require: WHAT [(N points)]      before the first case, see requirements.h
//   [case NAME]                     opens a case
//   points: N                       the case is worth N, all or nothing
//   const NAME = VALUE              the case sets the constant NAME
//   NAME = VALUE [(N points)]       the case expects this value (1 point)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "grading/grade.h"

namespace pl0 {

// What a program's code must show, or must not; see requirements.h.
struct Requirement {
  enum class Kind { procedure, recursion, no_operator, no_answer_literal };
  Kind kind = Kind::procedure;
  std::string op;  // for no_operator: the operator as the source writes it
  int points = 0;  // earned when it is met
};

struct Case {
  std::string name;                   // empty: the one case of a SPEC without [case]
  std::vector<FINALVALUE> constants;  // set before compiling
  Expectation expect;                 // values, and with --output the stored ones
  std::vector<int> points;            // points[k] for expect.values[k]
  int all_points = 0;                 // > 0: the case is worth this, all or nothing
  long long worth() const;            // the most the case earns
};

struct Assignment {
  std::vector<Case> cases;  // at least one
  // Scores are reported: the SPEC uses a line of the scored form.
  bool scored = false;
  // The values that were right when a run stopped early (a run-time error,
  // a limit) earn their points; by default they earn none.
  bool credit_stopped = false;
  std::vector<Requirement> requirements;
  long long worth() const;  // the most a program earns
};

// Reads a SPEC into a: the problems found, every one. With from_reference
// the SPEC may give no expected values (the reference gives them), only
// cases, their constants and points, the credit rule and the requirements;
// values_given then tells whether it gave some all the same.
std::vector<SpecProblem> parse_assignment(const std::string& text, Assignment& a,
                                          bool& values_given);

// Reads "NAME=VALUE" of --define: false with the problem in why.
bool parse_define(const std::string& text, FINALVALUE& constant, std::string& why);

// "n = 7, m = 3": the constants of a case, as messages show them.
std::string constants_text(const std::vector<FINALVALUE>& constants);

}  // namespace pl0

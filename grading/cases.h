// grading/cases.h: grades one program by the cases of an assignment. The
// source is read once; for each case its constants are set, and the
// program is compiled and run anew, then judged by the case's expectation;
// the requirements are checked on the code of every case, and the points
// are added up. A SPEC of one case without constants, points or
// requirements grades as judge alone does.
#pragma once
#include <string>
#include <vector>

#include "grading/assignment.h"
#include "grading/grade.h"

namespace pl0 {

// With messages, each run keeps its messages in full (RunResult::messages).
Grade grade_program(const Program& p, const Assignment& a, const GradeLimits& limits,
                    bool messages = false);

// The constants of c as the parser takes them.
std::vector<CONSTPRESET> presets_of(const Case& c);

// Runs the reference at path for each case and makes its final values the
// case's expectation, each variable a point (with output, its stored
// values too): true, or false with the reason in why ("does not pass: ...").
bool expect_from_reference(const std::string& path, Assignment& a, const GradeLimits& limits,
                           bool output, std::string& why);

// What one case came to, in one line: "pass", "wrong: s = 5, expected 6",
// "no constant: the program has no constant n".
std::string case_text(const CaseGrade& c);
// The same without the verdict: "s = 5, expected 6".
std::string case_details(const CaseGrade& c);

// The case as reports name it: its name, or "the case" for the one
// unnamed case.
std::string case_name(const Case& c);

}  // namespace pl0

// grading/feedback.h: what a student reads about the programs handed in:
// every message in full as pl0run shows it, each case with the constants
// it set and the values expected and found, each requirement met or
// missed, and the score. It says everything it rests on, so that it reads
// without the SPEC.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "grading/assignment.h"
#include "grading/grade.h"

namespace pl0 {

// One text per student (student_of), named as a file in a folder of
// feedback: the student's id, its bytes that a file name should not hold
// ('/', control bytes, a leading '.') as '_', then ".txt". Programs of one
// student, in the order of grades, share one text. The grades must keep
// their messages (RunSetup::keep_messages).
std::vector<std::pair<std::string, std::string>> feedback(const std::vector<Grade>& grades,
                                                          const Assignment& a,
                                                          const std::vector<std::string>& operands);

}  // namespace pl0

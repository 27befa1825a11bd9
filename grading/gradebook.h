// grading/gradebook.h: the grading as a teacher keeps it: one row per
// student, and one table of how the class did on each case.
//   csv    --format=csv: a header, then a row a program, sorted as the
//          report is: the student, the file, the verdict, the points of
//          each case, each requirement met (yes or no), the score and the
//          most there is
//   table  after the summary of a scored text report: for each case, how
//          many programs pass it, and for each of its variables the wrong
//          value found most often
#pragma once
#include <string>
#include <vector>

#include "grading/assignment.h"
#include "grading/grade.h"

namespace pl0 {

// Who handed in the program at path, for a roster: below a folder among
// operands, the first folder under it, else the file's name without
// ".pl0" (class/alice/main.pl0 and class/alice.pl0 are both alice's).
std::string student_of(const std::string& path, const std::vector<std::string>& operands);

std::string gradebook_csv(const std::vector<Grade>& grades, const Assignment& a,
                          const std::vector<std::string>& operands);

std::string case_table(const std::vector<Grade>& grades, const Assignment& a);

}  // namespace pl0

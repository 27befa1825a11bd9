// grading/similar.h: programs whose code is the same, a hint for the
// teacher and never a verdict. The code a program compiles to holds no
// names and no layout, only the instructions, so two programs made from
// one by renaming and reformatting compile to equal code (compared by a
// digest of the first case's code, Grade::code_digest).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "grading/grade.h"

namespace pl0 {

// The groups of two or more grades with equal code, as indices into
// grades, each in the order of grades, the groups in the order of their
// first.
std::vector<std::vector<std::size_t>> similar_groups(const std::vector<Grade>& grades);

// The groups for the text report, "similar code (a hint, not a verdict):
// 2 groups", then a line a group: its size and its files; for TAP every
// line a comment; as JSON one line {"similar":[{"size":2,"files":[...]}]}.
std::string similar_text(const std::vector<Grade>& grades,
                         const std::vector<std::vector<std::size_t>>& groups, bool comments);
std::string similar_json(const std::vector<Grade>& grades,
                         const std::vector<std::vector<std::size_t>>& groups);

}  // namespace pl0

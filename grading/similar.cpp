/*
 * Groups graded programs by the digest of their code and writes the groups as text or JSON. Groups
 * hold indices, not grades, so both writers must be given the same grades, in the same order, that
 * similar_groups saw.
 */
#include "grading/similar.h"

#include <map>

#include "grading/escape.h"
#include "grading/report.h"

namespace pl0 {

std::vector<std::vector<std::size_t>> similar_groups(const std::vector<Grade>& grades) {
  std::map<std::uint64_t, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < grades.size(); ++k) {
    if (grades[k].code_digest == 0) continue;
    // groups.size() is the index that a new group is about to get; for a digest already known,
    // emplace changes nothing and it gives the earlier group. Digests 7, 9, 7, 0 make {0, 2} and
    // {1}, and the erase below leaves {0, 2}.
    auto [it, fresh] = group_of.emplace(grades[k].code_digest, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(k);
  }
  // Must come last: erasing shifts the groups, and the indices in group_of no longer fit.
  std::erase_if(groups, [](const std::vector<std::size_t>& g) { return g.size() < 2; });
  return groups;
}

std::string similar_text(const std::vector<Grade>& grades,
                         const std::vector<std::vector<std::size_t>>& groups, bool comments) {
  std::string lead = comments ? "# " : "";
  std::string out = lead +
                    "similar code (a hint, not a verdict): " + std::to_string(groups.size()) +
                    (groups.size() == 1 ? " group\n" : " groups\n");
  for (const std::vector<std::size_t>& g : groups) {
    out += lead + "  " + std::to_string(g.size()) + " programs:";
    // one_line keeps a newline in a file name from starting a line without the "# " that TAP
    // needs.
    for (std::size_t k : g) out += " " + one_line(grades[k].file);
    out += '\n';
  }
  return out;
}

std::string similar_json(const std::vector<Grade>& grades,
                         const std::vector<std::vector<std::size_t>>& groups) {
  std::string out = "{\"similar\":[";
  for (std::size_t k = 0; k < groups.size(); ++k) {
    out += k == 0 ? "" : ",";
    out += "{\"size\":" + std::to_string(groups[k].size()) + ",\"files\":[";
    for (std::size_t f = 0; f < groups[k].size(); ++f) {
      out += f == 0 ? "" : ",";
      // No quotes are added here, so json_string has to supply them.
      out += json_string(grades[groups[k][f]].file);  // byte for byte, as the report's names
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace pl0

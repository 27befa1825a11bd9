#include "grading/similar.h"

#include <map>
#include <nlohmann/json.hpp>

#include "grading/report.h"

namespace pl0 {

std::vector<std::vector<std::size_t>> similar_groups(const std::vector<Grade>& grades) {
  std::map<std::uint64_t, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < grades.size(); ++k) {
    if (grades[k].code_digest == 0) continue;
    auto [it, fresh] = group_of.emplace(grades[k].code_digest, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(k);
  }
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
    for (std::size_t k : g) out += " " + one_line(grades[k].file);
    out += '\n';
  }
  return out;
}

std::string similar_json(const std::vector<Grade>& grades,
                         const std::vector<std::vector<std::size_t>>& groups) {
  using json = nlohmann::ordered_json;
  json list = json::array();
  for (const std::vector<std::size_t>& g : groups) {
    json files = json::array();
    for (std::size_t k : g) files.push_back(grades[k].file);
    list.push_back({{"size", g.size()}, {"files", files}});
  }
  return json{{"similar", list}}.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

}  // namespace pl0

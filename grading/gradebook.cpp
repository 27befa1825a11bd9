/*
 * Turns finished grades into two texts: a CSV with one row a program, and an aligned table with
 * one row a case. Both pair a grade with the assignment by index, g.cases[k] with a.cases[k], so
 * the grades must keep the assignment's order. A grade with fewer entries than the assignment is
 * allowed for in both. Programs with the verdict not_graded get no CSV row and are left out of the
 * table's total. Cells of the CSV are handed over raw, since row sends each through field.
 */
#include "grading/gradebook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "grading/cases.h"
#include "grading/requirements.h"

namespace pl0 {

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line end, and a
// leading = + - @, which a spreadsheet would take for a formula, kept as
// text behind a '.
std::string field(const std::string& s) {
  std::string v = s;
  // This comes before the test for quoting, so that the added ' ends up inside the quotes: =1,2
  // becomes "'=1,2".
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@')) v = "'" + v;
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    // A quote within a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string row(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t k = 0; k < fields.size(); ++k) out += (k == 0 ? "" : ",") + field(fields[k]);
  return out + "\r\n";
}

// The name must be longer than the ending, so a file called just ".pl0" keeps its name instead of
// becoming empty.
std::string without_pl0(const std::string& name) {
  const std::string ext = ".pl0";
  bool has =
      name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  return has ? name.substr(0, name.size() - ext.size()) : name;
}

}  // namespace

std::string student_of(const std::string& path, const std::vector<std::string>& operands) {
  for (const std::string& o : operands) {
    // The closing slash keeps the operand class from matching class2/bob.pl0. An operand that is
    // itself a file, a.pl0, becomes a.pl0/ and does not match its own path, which then falls
    // through to the file's name below.
    std::string folder = o.empty() || o.back() == '/' ? o : o + "/";
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) continue;
    std::string rest = path.substr(folder.size());
    std::size_t slash = rest.find('/');
    if (slash != std::string::npos) return rest.substr(0, slash);
    return without_pl0(rest);
  }
  std::size_t slash = path.rfind('/');
  std::string id = without_pl0(slash == std::string::npos ? path : path.substr(slash + 1));
  // A path that ends in a slash has no last part; the whole path then stands for the student.
  return id.empty() ? path : id;
}

std::string gradebook_csv(const std::vector<Grade>& grades, const Assignment& a,
                          const std::vector<std::string>& operands) {
  // The rows below must push their fields in this same order, or the columns no longer fit their
  // headings.
  std::vector<std::string> head = {"student", "file", "verdict"};
  for (const Case& c : a.cases) head.push_back(c.name.empty() ? "points" : c.name);
  for (const Requirement& r : a.requirements) head.push_back(requirement_name(r));
  head.push_back("score");
  head.push_back("worth");
  std::string out = row(head);
  for (const Grade& g : grades) {
    if (g.verdict == Verdict::not_graded) continue;  // not a program
    std::vector<std::string> f = {student_of(g.file, operands), g.file, verdict_key(g.verdict)};
    for (std::size_t k = 0; k < a.cases.size(); ++k) {
      // Cases that the grade does not hold count 0 points, and missing requirements "no", so each
      // row is as wide as the header.
      f.push_back(std::to_string(k < g.cases.size() ? g.cases[k].score : 0));
    }
    for (std::size_t k = 0; k < a.requirements.size(); ++k) {
      f.push_back(k < g.requirements.size() && g.requirements[k].met ? "yes" : "no");
    }
    f.push_back(std::to_string(g.score));
    f.push_back(std::to_string(g.worth));
    out += row(f);
  }
  return out;
}

std::string case_table(const std::vector<Grade>& grades, const Assignment& a) {
  std::vector<std::vector<std::string>> rows = {
      {"case", "pass", "of", "the wrong value found most often"}};
  for (std::size_t k = 0; k < a.cases.size(); ++k) {
    const Case& c = a.cases[k];
    std::size_t passed = 0;
    // By variable: how often each wrong value was found (none: not declared).
    std::map<std::string, std::map<std::optional<std::int16_t>, std::size_t>> wrong;
    for (const Grade& g : grades) {
      if (k >= g.cases.size()) continue;
      const CaseGrade& cg = g.cases[k];
      if (cg.verdict == Verdict::pass) ++passed;
      for (const Difference& d : cg.differences) ++wrong[d.name][d.found];
    }
    std::string most;
    // Going through the expected values, not the map, tells the variables in the assignment's
    // order and leaves out those that were never wrong.
    for (const FINALVALUE& v : c.expect.values) {
      auto it = wrong.find(v.name);
      if (it == wrong.end()) continue;
      // The commonest; of as common ones the first in order, no value first.
      auto best =
          std::max_element(it->second.begin(), it->second.end(),
                           [](const auto& x, const auto& y) { return x.second < y.second; });
      std::string value = best->first ? " = " + std::to_string(*best->first) : " not declared";
      std::size_t n = best->second;
      most += (most.empty() ? "" : ", ") + v.name + value + " (" + std::to_string(n) +
              (n == 1 ? " program)" : " programs)");
    }
    // Programs without case grades count here too, so "of" is the same number in every row.
    std::size_t programs = std::count_if(grades.begin(), grades.end(), [](const Grade& g) {
      return g.verdict != Verdict::not_graded;
    });
    rows.push_back({case_name(c), std::to_string(passed), std::to_string(programs),
                    most.empty() ? "-" : most});
  }
  // Only the first three columns are padded; the last runs free to the line's end. As each width
  // is the maximum over the rows, heading included, the subtractions below cannot go under zero.
  std::vector<std::size_t> width(3, 0);
  for (const auto& r : rows) {
    for (std::size_t k = 0; k < 3; ++k) width[k] = std::max(width[k], r[k].size());
  }
  std::string out;
  for (const auto& r : rows) {
    out += r[0] + std::string(width[0] - r[0].size() + 2, ' ');
    out += std::string(width[1] - r[1].size(), ' ') + r[1] + "  ";
    out += std::string(width[2] - r[2].size(), ' ') + r[2] + "  " + r[3] + '\n';
  }
  return out;
}

}  // namespace pl0

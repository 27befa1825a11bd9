/*
 * Turns the text of a SPEC into an Assignment, one line at a time. parse_assignment skips blank
 * and '#' lines and passes the rest to a Reader, which tells by a line's shape whether it opens a
 * case, sets a constant, is a setting or expects a value. The Reader writes into the last case of
 * the Assignment, so there must be one before the first line is read. A bad line is recorded as a
 * problem and reading goes on, so that one pass reports the problems of the whole text.
 */
#include "grading/assignment.h"

#include <charconv>
#include <set>

#include "base/limits.h"
#include "grading/requirements.h"

namespace pl0 {

namespace {

// Reads a count of points, 0 to POINTS_MAX.
constexpr int POINTS_MAX = 1'000'000;
// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "5x" fails on ptr != z. points may have been written even when the result is false.
bool parse_points(const std::string& text, int& points, std::string& why) {
  const char* a = text.data();
  const char* z = a + text.size();
  auto [ptr, ec] = std::from_chars(a, z, points);
  if (text.empty() || ec != std::errc{} || ptr != z || points < 0 || points > POINTS_MAX) {
    why = "'" + text + "' is not a number of points (0 to " + std::to_string(POINTS_MAX) + ")";
    return false;
  }
  return true;
}

// Takes a trailing "(N points)" or "(1 point)" off s into points.
bool take_points(std::string& s, int& points, std::string& why) {
  // No points given is no error: points keeps the caller's default, 1 for a value and 0 for a
  // requirement.
  if (s.empty() || s.back() != ')') return true;
  std::size_t open = s.rfind('(');
  if (open == std::string::npos) return true;
  // For "s = 5 (2 points)" open is 6, inside is "2 points", word is "points", and s ends as "s =
  // 5". "(2)" has no blank, so its word is empty and it is refused.
  std::string inside = trimmed(s.substr(open + 1, s.size() - open - 2));
  std::size_t blank = inside.find(' ');
  std::string word = blank == std::string::npos ? "" : trimmed(inside.substr(blank));
  if (word != "points" && word != "point") {
    why = "'(" + inside + ")' is not '(N points)'";
    return false;
  }
  if (!parse_points(inside.substr(0, blank), points, why)) return false;
  s = trimmed(s.substr(0, open));
  return true;
}

// The state of the reading: the case being read and what it has seen.
struct Reader {
  Assignment& a;
  bool& values_given;
  std::vector<SpecProblem> problems;
  bool in_case = false;  // a [case] line was read
  // names lasts for the whole SPEC, while seen and constants belong to the current case and are
  // cleared when the next one opens.
  std::set<std::string> names, seen, constants;
  int line = 0;

  void problem(const std::string& why) { problems.push_back({line, why}); }
  Case& current() { return a.cases.back(); }

  void setting(const std::string& key, std::string value) {
    a.scored = true;
    std::string why;
    if (key == "credit") {
      if (in_case) return problem("'credit:' is set before the first case");
      if (value != "partial" && value != "none") {
        return problem("'" + value + "' is not a credit rule (partial or none)");
      }
      a.credit_stopped = value == "partial";
    } else if (key == "require") {
      if (in_case) return problem("'require:' is set before the first case");
      Requirement r;
      // The points come off first, so that parse_requirement is given only the words of the
      // requirement.
      if (!take_points(value, r.points, why) || !parse_requirement(value, r, why)) {
        return problem(why);
      }
      a.requirements.push_back(r);
    } else if (key == "points") {
      if (!in_case) return problem("'points:' belongs to a case: put it after a [case NAME] line");
      if (!parse_points(value, current().all_points, why)) return problem(why);
    } else {
      problem("'" + key + ":' is not a setting (credit, require, points)");
    }
  }

  void open_case(const std::string& s) {
    a.scored = true;
    // Drops the five characters of "[case" and the closing ']': "[case a]" has 8 characters, so 2
    // are taken, " a", trimmed to "a". "[case]" leaves an empty name, refused below.
    std::string name = trimmed(s.substr(5, s.size() - 6));
    if (name.empty() || name.find_first_of(" \t,\"") != std::string::npos) {
      return problem("'" + s + "' is not '[case NAME]', a NAME without blanks, commas or quotes");
    }
    if (!names.insert(name).second) return problem("the case '" + name + "' is given twice");
    // The first [case] line names the case parse_assignment has already made, and later ones
    // append their own. If that first case already holds values or constants, they were written
    // before any [case] line, which is a problem.
    if (in_case || !a.cases.back().expect.values.empty() || !a.cases.back().constants.empty()) {
      if (!in_case) return problem("a [case] line after values that belong to no case");
      a.cases.emplace_back();
    }
    in_case = true;
    current().name = name;
    seen.clear();
    constants.clear();
  }

  void value(std::string s, bool constant) {
    FINALVALUE v;
    std::string why;
    int points = 1;
    // Only an expected value can carry points; a constant's line goes to parse_value_line whole.
    if (!constant && !take_points(s, points, why)) return problem(why);
    if (points != 1) a.scored = true;
    if (!parse_value_line(s, v, why)) return problem(why);
    if (constant) {
      if (v.value < 0 || v.value > LITERAL_MAX) {
        return problem("'" + std::to_string(v.value) + "' is not a constant of PL/0 (0 to " +
                       std::to_string(LITERAL_MAX) + ")");
      }
      if (!constants.insert(v.name).second) return problem("'const " + v.name + "' is given twice");
      current().constants.push_back(v);
      return;
    }
    // Constants and expected values have separate sets, so a name may stand once in each within a
    // case.
    if (!seen.insert(v.name).second) return problem("'" + v.name + "' is given twice");
    values_given = true;
    // Both lists grow together: points[k] must stay the points of values[k], since grading indexes
    // them with the same k.
    current().expect.values.push_back(v);
    current().points.push_back(points);
  }

  void read(const std::string& s) {
    // s must not be empty, as front and back are read; parse_assignment sees to that. The tests
    // run from the most special shape to the plainest, so a line that fits none of them is tried
    // as a value.
    if (s.front() == '[' && s.back() == ']' && s.rfind("[case", 0) == 0) return open_case(s);
    if (s.rfind("const ", 0) == 0) {
      a.scored = true;
      return value(trimmed(s.substr(6)), true);
    }
    // "credit: partial" has a colon and no '=', so it splits into the key "credit" and the value
    // "partial".
    std::size_t colon = s.find(':');
    if (colon != std::string::npos && s.find('=') == std::string::npos) {
      return setting(trimmed(s.substr(0, colon)), trimmed(s.substr(colon + 1)));
    }
    value(s, false);
  }
};

}  // namespace

// A positive all_points replaces the sum: points of 1 and 2 make 3, but with all_points 5 the case
// is worth 5. Zero means not set.
long long Case::worth() const {
  if (all_points > 0) return all_points;
  long long sum = 0;
  for (int p : points) sum += p;
  return sum;
}

long long Assignment::worth() const {
  long long sum = 0;
  for (const Case& c : cases) sum += c.worth();
  for (const Requirement& r : requirements) sum += r.points;
  return sum;
}

std::vector<SpecProblem> parse_assignment(const std::string& text, Assignment& a,
                                          bool& values_given) {
  values_given = false;
  // Only cases and values_given are reset here; the other members of a keep what they hold, so a
  // should come in fresh.
  a.cases.assign(1, Case{});
  Reader rd{a, values_given, {}, false, {}, {}, {}, 0};
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Counted before blank and '#' lines are skipped, so that a problem's line number matches the
    // text.
    ++rd.line;
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string s = trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (!s.empty() && s[0] != '#') rd.read(s);
  }
  return rd.problems;
}

// Holds a constant to the same range as a const line of a SPEC. constant is already written when
// the range check fails, so use it only on true.
bool parse_define(const std::string& text, FINALVALUE& constant, std::string& why) {
  if (!parse_value_line(trimmed(text), constant, why)) return false;
  if (constant.value < 0 || constant.value > LITERAL_MAX) {
    why = "'" + std::to_string(constant.value) + "' is not a constant of PL/0 (0 to " +
          std::to_string(LITERAL_MAX) + ")";
    return false;
  }
  return true;
}

std::string constants_text(const std::vector<FINALVALUE>& constants) {
  std::string out;
  for (const FINALVALUE& v : constants) {
    if (!out.empty()) out += ", ";
    out += v.name + " = " + std::to_string(v.value);
  }
  return out;
}

}  // namespace pl0

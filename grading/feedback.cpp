/*
 * Builds one feedback text per student from the finished grades. feedback groups the programs by
 * file name and appends what program_feedback writes for each: score and verdict, then either the
 * reason it was not run, the compile errors, or the cases followed by the requirements. Cases and
 * requirements are matched to the Assignment by position, so it must be the one the grades were
 * made with.
 */
#include "grading/feedback.h"

#include <map>

#include "grading/cases.h"
#include "grading/gradebook.h"
#include "grading/report.h"

namespace pl0 {

namespace {

std::string file_name(const std::string& id) {
  std::string out = id;
  for (char& c : out) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
    // control bytes and spoil UTF-8 names.
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  // The '_' goes before the dot and does not replace it: ".x" becomes "_.x.txt".
  if (out.empty() || out[0] == '.') out = "_" + out;
  return out + ".txt";
}

std::string found_text(const std::vector<FINALVALUE>& state, const FINALVALUE& want) {
  std::optional<std::int16_t> v = value_of(state, want.name);
  std::string out = "  " + want.name;
  // An empty optional equals no value, so a missing variable never counts as right, even when 0 is
  // expected.
  if (v == want.value) return out + " = " + std::to_string(want.value) + ": right\n";
  out += ": expected " + std::to_string(want.value);
  return out + (v ? ", found " + std::to_string(*v) : ", but there is no such variable") + "\n";
}

std::string case_feedback(const Case& c, const CaseGrade& g, const Assignment& a) {
  std::string out = c.name.empty() ? "The run" : "Case " + c.name;
  if (!c.constants.empty()) {
    out += c.constants.size() > 1 ? ", with the constants " : ", with the constant ";
    out += constants_text(c.constants);
  }
  out += ": ";
  out += verdict_words(g.verdict);
  out += a.scored ? " (" + score_text(g.score, c.worth()) + ")\n" : "\n";
  // Without its constant the program did not run on the case's input, so its values are not shown.
  if (g.verdict == Verdict::no_constant) return out + "  " + g.run.diagnostic + "\n";
  if (g.verdict != Verdict::pass && g.verdict != Verdict::wrong) {
    out += g.run.messages.empty() ? g.run.diagnostic + "\n" : g.run.messages;
  }
  // A run that stopped early may have no final state; last then holds the variables as the stop
  // left them.
  const std::vector<FINALVALUE>& state = !g.run.final.empty() ? g.run.final : g.run.last;
  if (state.empty()) return out + "  the run did not end, so its variables were not compared\n";
  if (g.run.final.empty()) out += "  the variables when it stopped:\n";
  for (const FINALVALUE& want : c.expect.values) out += found_text(state, want);
  // Explains why a value marked right above can still add nothing to the score.
  if (g.verdict != Verdict::pass && g.verdict != Verdict::wrong && a.scored && !a.credit_stopped) {
    out += "  (values that are right when a run stops early earn no points)\n";
  }
  if (g.output) {
    // This Grade carries only the output difference, so that details is not given the values
    // already listed.
    Grade stored;
    stored.verdict = Verdict::wrong;
    stored.output = g.output;
    out += "  " + details(stored) + "\n";
  }
  return out;
}

std::string program_feedback(const Grade& g, const Assignment& a) {
  std::string out = "Feedback on " + g.file + "\n";
  if (g.scored) out += "Score: " + score_text(g.score, g.worth) + "\n";
  out += "Verdict: " + std::string(verdict_words(g.verdict)) + "\n\n";
  // grade_program leaves cases empty both for a program it could not run and for one that does not
  // compile; the verdict tells them apart.
  if (g.cases.empty() && g.verdict != Verdict::compile_errors) {
    // Not run: the file cannot be read, is missing, too large, ...
    return out + "The program was not run: " + details(g) + "\n";
  }
  if (g.verdict == Verdict::compile_errors) {
    out += "The program does not compile: " + std::to_string(g.run.errors) +
           (g.run.errors == 1 ? " error" : " errors") + ".\n\n";
    return out + (g.run.messages.empty() ? g.run.diagnostic + "\n" : g.run.messages);
  }
  for (std::size_t k = 0; k < a.cases.size() && k < g.cases.size(); ++k) {
    out += case_feedback(a.cases[k], g.cases[k], a);
  }
  if (!g.requirements.empty()) out += "\nRequirements on the program:\n";
  for (std::size_t k = 0; k < g.requirements.size() && k < a.requirements.size(); ++k) {
    const RequirementGrade& r = g.requirements[k];
    int worth = a.requirements[k].points;
    out += "  " + r.name + ": " + (r.met ? "met" : "missed: " + r.why);
    // A requirement without points shows only met or missed, with no score.
    out += worth > 0 ? " (" + score_text(r.points, worth) + ")\n" : "\n";
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> feedback(
    const std::vector<Grade>& grades, const Assignment& a,
    const std::vector<std::string>& operands) {
  std::vector<std::pair<std::string, std::string>> files;
  // Maps a file name to its position in files, which keeps the order in which students first
  // appear in grades.
  std::map<std::string, std::size_t> index;
  for (const Grade& g : grades) {
    if (g.verdict == Verdict::not_graded) continue;  // not a program
    std::string name = file_name(student_of(g.file, operands));
    // For a new name files.size() is the position it is about to take; for a known one emplace
    // changes nothing and it gives the old position.
    auto [it, fresh] = index.emplace(name, files.size());
    if (fresh) {
      files.emplace_back(name, "");
    } else {
      files[it->second].second += "\n";
    }
    files[it->second].second += program_feedback(g, a);
  }
  return files;
}

}  // namespace pl0

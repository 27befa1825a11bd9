#include "grading/cases.h"

#include <algorithm>
#include <cstring>

#include "base/status.h"
#include "driver/run.h"
#include "grading/report.h"
#include "grading/requirements.h"

namespace pl0 {

namespace {

bool stopped_early(Verdict v) {
  return v == Verdict::run_error || v == Verdict::step_limit || v == Verdict::output_limit;
}

// The points of case c that a run with verdict v and final state final
// earns; after a stop, those of the values as the run left them when
// credit_stopped allows it.
long long points_of(const Case& c, const CaseGrade& g, bool credit_stopped) {
  const std::vector<FINALVALUE>* state = nullptr;
  if (g.verdict == Verdict::pass || g.verdict == Verdict::wrong) {
    state = &g.run.final;
  } else if (stopped_early(g.verdict) && credit_stopped) {
    state = g.run.final.empty() ? &g.run.last : &g.run.final;
  }
  if (state == nullptr) return 0;
  long long earned = 0;
  bool all = !g.output;
  for (std::size_t k = 0; k < c.expect.values.size(); ++k) {
    const FINALVALUE& want = c.expect.values[k];
    if (value_of(*state, want.name) == want.value) {
      earned += c.points[k];
    } else {
      all = false;
    }
  }
  if (c.all_points > 0) return all ? c.all_points : 0;
  return earned;
}

// FNV-1a over the code: equal code, equal digest.
std::uint64_t digest(const RUNSTATE& st) {
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&](int v) {
    for (int b = 0; b < 2; ++b) {
      h ^= static_cast<std::uint64_t>((v >> (8 * b)) & 0xff);
      h *= 1099511628211ull;
    }
  };
  for (int k = 0; k < st.store.cx; ++k) {
    mix(st.store.code[k].f);
    mix(st.store.code[k].l);
    mix(st.store.code[k].a);
  }
  return h;
}

}  // namespace

std::vector<CONSTPRESET> presets_of(const Case& c) {
  std::vector<CONSTPRESET> presets;
  for (const FINALVALUE& v : c.constants) {
    CONSTPRESET p;
    std::strncpy(p.id.text, v.name.c_str(), ALFA_LEN);
    p.value = v.value;
    presets.push_back(p);
  }
  return presets;
}

std::string case_name(const Case& c) { return c.name.empty() ? "the case" : c.name; }

std::string case_details(const CaseGrade& c) {
  Grade g;
  g.verdict = c.verdict;
  g.run = c.run;
  g.differences = c.differences;
  g.output = c.output;
  return details(g);
}

std::string case_text(const CaseGrade& c) {
  std::string d = case_details(c);
  return d.empty() ? verdict_words(c.verdict) : std::string(verdict_words(c.verdict)) + ": " + d;
}

namespace {

// Compiles and runs the program of g from source with the constants of
// case c, judges the run and counts its points; checks the requirements
// and takes the digest of the code on the way, into g.
CaseGrade grade_case(const std::string& source, const Case& c, const Assignment& a,
                     const GradeLimits& limits, bool messages, Grade& g) {
  std::vector<CONSTPRESET> presets = presets_of(c);
  RunSetup setup;
  setup.presets = presets.empty() ? nullptr : &presets;
  setup.keep_last = a.credit_stopped || messages;
  setup.keep_messages = messages;
  setup.look = [&](const RUNSTATE& st) {
    if (!st.running) return;  // the machine runs only code compiled without errors
    if (g.code_digest == 0) g.code_digest = digest(st);
    for (std::size_t k = 0; k < a.requirements.size(); ++k) {
      RequirementGrade& r = g.requirements[k];
      if (!r.met) continue;
      r.why = missed(a.requirements[k], st, source, c);
      r.met = r.why.empty();
    }
  };
  Grade j = judge(g.file, run_program(g.file, source, limits, setup), c.expect);
  CaseGrade cg{c.name, j.verdict, std::move(j.run), std::move(j.differences), j.output, {}, 0};
  if (cg.verdict == Verdict::compile_errors) return cg;
  for (const CONSTPRESET& pr : presets) {
    if (!pr.declared) cg.missing.push_back(pr.id.text);
  }
  if (!cg.missing.empty()) {
    cg.verdict = Verdict::no_constant;
    cg.differences.clear();
    cg.output.reset();
    std::string names;
    for (const std::string& n : cg.missing) names += (names.empty() ? "" : ", ") + n;
    cg.run.diagnostic = "the program has no constant " + names;
    return cg;
  }
  cg.score = points_of(c, cg, a.credit_stopped);
  return cg;
}

}  // namespace

Grade grade_program(const Program& p, const Assignment& a, const GradeLimits& limits,
                    bool messages) {
  Grade g;
  g.file = p.path;
  g.scored = a.scored;
  g.worth = a.worth();
  std::string source;
  if (p.verdict != Verdict::pass) {
    g.verdict = g.run.ended = p.verdict;
    g.run.diagnostic = p.reason;
    if (p.verdict == Verdict::not_graded) {  // not a program: no points to earn
      g.scored = false;
      g.worth = 0;
    }
    return g;
  }
  if (!read_program(p.path, limits, p.no_follow, source, g.run)) {
    g.verdict = g.run.ended;
    return g;
  }
  for (const Requirement& r : a.requirements) {
    g.requirements.push_back({requirement_name(r), true, "", 0});
  }
  for (const Case& c : a.cases) {
    CaseGrade cg = grade_case(source, c, a, limits, messages, g);
    if (cg.verdict == Verdict::compile_errors) {  // the same in every case
      g.verdict = cg.verdict;
      g.run = std::move(cg.run);
      g.cases.clear();
      g.requirements.clear();
      return g;
    }
    g.score += cg.score;
    g.cases.push_back(std::move(cg));
  }
  // The program's verdict and run are those of the first case that does
  // not pass, else of the first case.
  auto failed = std::find_if(g.cases.begin(), g.cases.end(),
                             [](const CaseGrade& cg) { return cg.verdict != Verdict::pass; });
  CaseGrade& shown = failed != g.cases.end() ? *failed : g.cases.front();
  g.verdict = shown.verdict;
  g.differences = shown.differences;
  g.output = shown.output;
  // The runs of the cases are kept for the reports that show each case;
  // else only the verdicts and the points, so that a class costs little.
  if (a.scored || messages) {
    g.run = shown.run;
  } else {
    g.run = std::move(shown.run);
    for (CaseGrade& cg : g.cases) cg = CaseGrade{cg.name, cg.verdict, {}, {}, {}, {}, cg.score};
  }
  for (std::size_t k = 0; k < g.requirements.size(); ++k) {
    RequirementGrade& r = g.requirements[k];
    if (r.met) {
      r.points = a.requirements[k].points;
      g.score += r.points;
    } else {
      g.verdict = Verdict::requirement;
    }
  }
  return g;
}

bool expect_from_reference(const std::string& path, Assignment& a, const GradeLimits& limits,
                           bool output, std::string& why) {
  std::string source;
  RunResult unread;
  if (!read_program(path, limits, false, source, unread)) {
    why = std::string("does not pass: ") + verdict_words(unread.ended) + ": " + unread.diagnostic;
    return false;
  }
  for (Case& c : a.cases) {
    std::vector<CONSTPRESET> presets = presets_of(c);
    RunSetup setup;
    setup.presets = presets.empty() ? nullptr : &presets;
    RunResult ref = run_program(path, source, limits, setup);
    std::string in = c.name.empty() ? "" : " in case " + c.name;
    if (ref.ended != Verdict::pass) {
      Grade g = judge(path, ref, {});
      why = std::string("does not pass") + in + ": " + verdict_words(g.verdict) + ": " + details(g);
      return false;
    }
    for (const CONSTPRESET& p : presets) {
      if (!p.declared) {
        why = std::string("has no constant ") + p.id.text + in;
        return false;
      }
    }
    std::vector<FINALVALUE> values = distinct(ref.final);
    c.expect.values = values;
    c.points.assign(values.size(), 1);
    c.expect.output = output;
    c.expect.stored = ref.stored;
  }
  return true;
}

}  // namespace pl0

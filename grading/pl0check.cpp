// grading/pl0check.cpp: pl0check, which grades a class's PL/0 programs in
// one command: every program is compiled and run in this process, one
// thread per job, and its final state compared with a SPEC or with a
// reference solution's. The only place of the grader that touches the
// real process: the options, the threads' stack, the report on standard
// output and the messages on standard error.
#include <getopt.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/limits.h"
#include "base/status.h"
#include "driver/command_line.h"
#include "grading/assignment.h"
#include "grading/cases.h"
#include "grading/feedback.h"
#include "grading/find.h"
#include "grading/grade.h"
#include "grading/gradebook.h"
#include "grading/report.h"
#include "grading/similar.h"
#include "grading/usage.h"

namespace {

using pl0::Verdict;

struct Options {
  std::string spec;       // --expect
  std::string reference;  // --reference
  std::vector<std::string> vars;
  bool vars_given = false;
  bool output = false;
  pl0::GradeLimits limits;
  unsigned jobs = 0;  // 0: the number of processors
  pl0::Format format = pl0::Format::text;
  std::vector<pl0::FINALVALUE> defines;  // --define, in every case
  std::string feedback;                  // --feedback: the folder
  bool similar = false;
  std::string roster;  // --roster
  pl0::FindOptions find;
  pl0::Shard shard;
  pl0::ReportOptions report;
  std::vector<std::string> files;
};

// Reads "K/N" with 1 <= K <= N into shard: STATUS_OK or a usage error.
int parse_shard(pl0::CommandLine& cl, const char* text, pl0::Shard& shard) {
  unsigned long long k = 0, n = 0;
  int used = 0;
  if (std::sscanf(text, "%llu/%llu%n", &k, &n, &used) != 2 || text[used] != '\0' ||
      !std::isdigit(static_cast<unsigned char>(text[0])) || k < 1 || k > n) {
    return cl.usage_error("--shard: '" + std::string(text) + "' is not K/N with 1 <= K <= N");
  }
  shard = pl0::Shard{static_cast<std::size_t>(k), static_cast<std::size_t>(n)};
  return pl0::STATUS_OK;
}

// A problem with what the grading is measured against: the SPEC or the
// reference. Nothing is graded then.
int bad_expectation(const std::string& why) {
  std::fprintf(stderr, "pl0check: %s\n", why.c_str());
  return pl0::STATUS_USAGE;
}

// The most jobs at once: more threads than this grade no faster.
constexpr unsigned JOBS_MAX = 1024;

// Reads the options into o: STATUS_OK, or the status of a usage error,
// told on standard error; cl.done() after --help or --version.
int parse(pl0::CommandLine& cl, Options& o) {
  enum : int {
    VARS = 256,
    MAX_OUTPUT,
    FORMAT,
    ROSTER,
    FOLLOW,
    MAX_SOURCE,
    SHARD,
    SUITE,
    TIMES,
    DEFINE,
    FEEDBACK,
    SIMILAR
  };
  static const option longs[] = {
      {"expect", required_argument, nullptr, 'e'},
      {"reference", required_argument, nullptr, 'r'},
      {"vars", required_argument, nullptr, VARS},
      {"output", no_argument, nullptr, 'o'},
      {"max-steps", required_argument, nullptr, 's'},
      {"max-output", required_argument, nullptr, MAX_OUTPUT},
      {"jobs", required_argument, nullptr, 'j'},
      {"format", required_argument, nullptr, FORMAT},
      {"roster", required_argument, nullptr, ROSTER},
      {"follow-links", no_argument, nullptr, FOLLOW},
      {"max-source", required_argument, nullptr, MAX_SOURCE},
      {"shard", required_argument, nullptr, SHARD},
      {"suite-name", required_argument, nullptr, SUITE},
      {"times", no_argument, nullptr, TIMES},
      {"define", required_argument, nullptr, DEFINE},
      {"feedback", required_argument, nullptr, FEEDBACK},
      {"similar", no_argument, nullptr, SIMILAR},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  for (int c; (c = cl.next(":e:r:os:j:hV", longs)) != -1;) {
    int status = pl0::STATUS_OK;
    switch (c) {
      case 'e': o.spec = optarg; break;
      case 'r': o.reference = optarg; break;
      case VARS: {  // each --vars adds its names; a name given twice counts once
        o.vars_given = true;
        std::stringstream list(optarg);
        std::string name;
        std::size_t before = o.vars.size();
        while (std::getline(list, name, ',')) o.vars.push_back(name);
        if (o.vars.size() == before) status = cl.usage_error("--vars: no NAME given");
        break;
      }
      case ROSTER: o.roster = optarg; break;
      case FOLLOW: o.find.follow_links = true; break;
      case MAX_SOURCE: status = cl.number("--max-source", ULLONG_MAX, o.limits.max_source); break;
      case SHARD: status = parse_shard(cl, optarg, o.shard); break;
      case SUITE: o.report.suite_name = optarg; break;
      case TIMES: o.report.times = true; break;
      case 'o': o.output = true; break;
      case 's': status = cl.number("--max-steps", ULONG_MAX, o.limits.max_steps); break;
      case MAX_OUTPUT: status = cl.number("--max-output", ULLONG_MAX, o.limits.max_output); break;
      case 'j': status = cl.number("--jobs", JOBS_MAX, o.jobs); break;
      case FORMAT: {
        bool known = false;
        for (int f = 0; f < pl0::FORMAT_COUNT; ++f) {
          if (std::strcmp(optarg, pl0::FORMAT_NAMES[f]) == 0) {
            o.format = static_cast<pl0::Format>(f);
            known = true;
          }
        }
        if (!known) {
          status = cl.usage_error("--format: '" + std::string(optarg) +
                                  "' is not text, tap, junit, json or csv");
        }
        break;
      }
      case DEFINE: {
        pl0::FINALVALUE v;
        std::string why;
        if (!pl0::parse_define(optarg, v, why)) {
          status = cl.usage_error("--define: " + why);
        } else {
          std::erase_if(o.defines, [&](const pl0::FINALVALUE& d) { return d.name == v.name; });
          o.defines.push_back(v);
        }
        break;
      }
      case FEEDBACK:
        o.feedback = optarg;
        if (o.feedback.empty()) status = cl.usage_error("--feedback: no DIR given");
        break;
      case SIMILAR: o.similar = true; break;
      default: status = cl.other(c); break;
    }
    if (status != pl0::STATUS_OK || cl.done()) return status;
  }
  for (int k = 0; k < cl.operands(); ++k) o.files.emplace_back(cl.operand(k));
  if (o.files.empty()) return cl.usage_error("no FILE given");
  if (o.spec.empty() && o.reference.empty()) {
    return cl.usage_error("no expectation: give --expect=SPEC or --reference=FILE");
  }
  if (o.output && o.reference.empty()) return cl.usage_error("--output needs --reference");
  o.limits.keep_stored = o.output;
  return pl0::STATUS_OK;
}

// Reads the assignment: the SPEC's cases, or one case, with the values
// that the reference leaves in each, and the constants of --define in every
// case that does not set them itself: STATUS_OK, or the status of a problem
// with it, told on standard error.
int expectation(const Options& o, pl0::Assignment& a) {
  std::string from;  // what the values come from, in messages
  a.cases.assign(1, pl0::Case{});
  if (!o.spec.empty()) {
    from = o.spec;
    std::string text, why;
    if (pl0::read_file(o.spec, text, why) != pl0::STATUS_OK) {
      return bad_expectation("cannot read the SPEC " + o.spec + ": " + why);
    }
    bool values_given = false;
    std::vector<pl0::SpecProblem> problems = pl0::parse_assignment(text, a, values_given);
    if (values_given && !o.reference.empty()) {
      return bad_expectation("--expect and --reference are two expectations: give one");
    }
    for (const pl0::SpecProblem& p : problems) {
      std::fprintf(stderr, "pl0check: %s:%d: %s\n", o.spec.c_str(), p.line, p.message.c_str());
    }
    if (!problems.empty()) return pl0::STATUS_USAGE;
    for (const pl0::Case& c : a.cases) {
      if (!c.expect.values.empty() || !o.reference.empty()) continue;
      if (c.name.empty()) return bad_expectation(o.spec + ": no 'name = value' line");
      return bad_expectation(o.spec + ": the case " + c.name + " has no 'name = value' line");
    }
  }
  for (pl0::Case& c : a.cases) {
    for (const pl0::FINALVALUE& d : o.defines) {
      if (!pl0::value_of(c.constants, d.name)) c.constants.push_back(d);
    }
  }
  if (!o.reference.empty()) {
    from = "the reference " + o.reference;
    std::string why;
    if (!pl0::expect_from_reference(o.reference, a, o.limits, o.output, why)) {
      return bad_expectation(from + " " + why);
    }
  }
  if (o.vars_given) {
    for (pl0::Case& c : a.cases) {
      std::vector<pl0::FINALVALUE> chosen;
      std::vector<int> points;
      for (const std::string& name : o.vars) {
        std::optional<std::int16_t> v = pl0::value_of(c.expect.values, name);
        if (!v) {
          std::string why = "--vars: ";
          why += from;
          why += " has no variable '";
          why += name;
          why += "'";
          return bad_expectation(why);
        }
        if (pl0::value_of(chosen, name)) continue;
        for (std::size_t k = 0; k < c.expect.values.size(); ++k) {
          if (c.expect.values[k].name == name) points.push_back(c.points[k]);
        }
        chosen.push_back(pl0::FINALVALUE{name, *v});
      }
      c.expect.values = chosen;
      c.points = points;
    }
  }
  return pl0::STATUS_OK;
}

// Writes one file of feedback per student into the folder o.feedback,
// made when it is missing: STATUS_OK, or STATUS_OUTPUT, told.
int write_feedback(const Options& o, const std::vector<pl0::Grade>& grades,
                   const pl0::Assignment& a) {
  std::error_code ec;
  std::filesystem::create_directories(o.feedback, ec);
  for (const auto& [name, text] : pl0::feedback(grades, a, o.files)) {
    std::string path = o.feedback + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "pl0check: cannot write the feedback %s: %s\n", path.c_str(),
                   std::error_code(errno, std::generic_category()).message().c_str());
      return pl0::STATUS_OUTPUT;
    }
  }
  return pl0::STATUS_OK;
}

// The report in o's format, with the case table of a scored text report
// and the groups of --similar.
std::string full_report(const Options& o, const std::vector<pl0::Grade>& grades,
                        const pl0::Assignment& a) {
  std::string text = o.format == pl0::Format::csv ? pl0::gradebook_csv(grades, a, o.files)
                                                  : pl0::report(grades, o.format, o.report);
  if (o.format == pl0::Format::text && a.scored) text += "\n" + pl0::case_table(grades, a);
  if (!o.similar) return text;
  std::vector<std::vector<std::size_t>> groups = pl0::similar_groups(grades);
  switch (o.format) {
    case pl0::Format::text: return text + "\n" + pl0::similar_text(grades, groups, false);
    case pl0::Format::tap: return text + pl0::similar_text(grades, groups, true);
    case pl0::Format::json: {
      // Before the summary, which stays the last line.
      std::size_t last = text.rfind('\n', text.size() - 2);
      last = last == std::string::npos ? 0 : last + 1;
      return text.substr(0, last) + pl0::similar_json(grades, groups) + text.substr(last);
    }
    default: std::fputs(pl0::similar_text(grades, groups, false).c_str(), stderr); return text;
  }
}

// Writes the report whole: STATUS_OK, or the status of a failed write.
int write_report(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return pl0::STATUS_OK;
  }
  int e = errno;
  if (e == EPIPE) return pl0::STATUS_PIPE;  // the reader went away: end quietly
  std::fprintf(stderr, "pl0check: cannot write the report: %s\n",
               std::error_code(e, std::generic_category()).message().c_str());
  return pl0::STATUS_OUTPUT;
}

}  // namespace

// The whole grading: the status it ends with.
int grade_class(int argc, char** argv) {
  Options o;
  pl0::CommandLine cl("pl0check", pl0::PL0CHECK_USAGE, PL0_VERSION, argc, argv);
  int status = parse(cl, o);
  if (status != pl0::STATUS_OK || cl.done()) {
    return std::fflush(stdout) == 0 ? status : pl0::STATUS_OUTPUT;
  }

  // Every run gets the stack that the compiler's nesting limit is measured
  // against, whatever the shell's stack limit: the jobs are new threads.
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setstacksize(&attr, pl0::RUN_STACK_SIZE);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }

  pl0::Assignment assignment;
  std::thread([&] { status = expectation(o, assignment); }).join();  // the reference runs there
  if (status != pl0::STATUS_OK) return status;

  std::vector<std::string> empty_folders;
  std::vector<pl0::Program> programs = pl0::find_programs(o.files, o.find, empty_folders);
  for (const std::string& folder : empty_folders) {
    std::fprintf(stderr, "pl0check: %s: no .pl0 file in this folder\n", folder.c_str());
  }
  if (!o.roster.empty()) {
    std::string text, why;
    if (pl0::read_file(o.roster, text, why, o.limits.max_source) != pl0::STATUS_OK) {
      return bad_expectation("cannot read the roster " + o.roster + ": " + why);
    }
    pl0::add_missing(programs, o.files, pl0::parse_roster(text));
  }
  // A share may hold no program while the class has some: that is a pass.
  bool any = std::any_of(programs.begin(), programs.end(),
                         [](const pl0::Program& p) { return p.verdict != Verdict::not_graded; });
  programs = pl0::share(std::move(programs), o.shard);
  unsigned jobs = o.jobs != 0 ? o.jobs : std::thread::hardware_concurrency();
  std::vector<pl0::Grade> grades =
      pl0::grade_all(programs, assignment, o.limits, jobs, !o.feedback.empty());
  std::vector<pl0::Program>().swap(programs);  // the grades name them: room for the report

  if (!o.feedback.empty()) {
    status = write_feedback(o, grades, assignment);
    if (status != pl0::STATUS_OK) return status;
  }
  status = write_report(full_report(o, grades, assignment));
  if (status != pl0::STATUS_OK) return status;
  pl0::Summary s = pl0::summarize(grades);
  return any && s.of(Verdict::pass) == s.programs ? pl0::STATUS_OK : pl0::STATUS_NOT_ALL_PASS;
}

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE
  try {
    return grade_class(argc, argv);
  } catch (const std::bad_alloc&) {  // not while a program was graded: that is its verdict
    std::fputs("pl0check: out of memory\n", stderr);
    return pl0::STATUS_MEMORY;
  }
}

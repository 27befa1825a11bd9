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
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/limits.h"
#include "base/status.h"
#include "driver/command_line.h"
#include "grading/find.h"
#include "grading/grade.h"
#include "grading/report.h"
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
  enum : int { VARS = 256, MAX_OUTPUT, FORMAT, ROSTER, FOLLOW, MAX_SOURCE, SHARD, SUITE, TIMES };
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
        for (int f = 0; f < 4; ++f) {
          if (std::strcmp(optarg, pl0::FORMAT_NAMES[f]) == 0) {
            o.format = static_cast<pl0::Format>(f);
            known = true;
          }
        }
        if (!known) {
          status = cl.usage_error("--format: '" + std::string(optarg) +
                                  "' is not text, tap, junit or json");
        }
        break;
      }
      default: status = cl.other(c); break;
    }
    if (status != pl0::STATUS_OK || cl.done()) return status;
  }
  for (int k = 0; k < cl.operands(); ++k) o.files.emplace_back(cl.operand(k));
  if (o.files.empty()) return cl.usage_error("no FILE given");
  if (o.spec.empty() == o.reference.empty()) {
    return cl.usage_error(o.spec.empty()
                              ? "no expectation: give --expect=SPEC or --reference=FILE"
                              : "--expect and --reference are two expectations: give one");
  }
  if (o.output && o.reference.empty()) return cl.usage_error("--output needs --reference");
  o.limits.keep_stored = o.output;
  return pl0::STATUS_OK;
}

// Reads the expectation from the SPEC or the reference: STATUS_OK, or the
// status of a problem with it, told on standard error.
int expectation(const Options& o, pl0::Expectation& expect) {
  std::string from;  // what the expectation comes from, in messages
  if (!o.spec.empty()) {
    from = o.spec;
    std::string text, why;
    if (pl0::read_file(o.spec, text, why) != pl0::STATUS_OK) {
      return bad_expectation("cannot read the SPEC " + o.spec + ": " + why);
    }
    std::vector<pl0::SpecProblem> problems = pl0::parse_spec(text, expect.values);
    for (const pl0::SpecProblem& p : problems) {
      std::fprintf(stderr, "pl0check: %s:%d: %s\n", o.spec.c_str(), p.line, p.message.c_str());
    }
    if (!problems.empty()) return pl0::STATUS_USAGE;
    if (expect.values.empty()) return bad_expectation(o.spec + ": no 'name = value' line");
  } else {
    from = "the reference " + o.reference;
    pl0::RunResult ref = pl0::run_path(o.reference, o.limits);
    if (ref.ended != Verdict::pass) {
      pl0::Grade g = pl0::judge(o.reference, ref, {});
      return bad_expectation(from + " does not pass: " + pl0::verdict_words(g.verdict) + ": " +
                             pl0::details(g));
    }
    expect.values = pl0::distinct(ref.final);
    expect.output = o.output;
    expect.stored = ref.stored;
  }
  if (o.vars_given) {
    std::vector<pl0::FINALVALUE> chosen;
    for (const std::string& name : o.vars) {
      std::optional<std::int16_t> v = pl0::value_of(expect.values, name);
      if (!v) {
        std::string why = "--vars: ";
        why += from;
        why += " has no variable '";
        why += name;
        why += "'";
        return bad_expectation(why);
      }
      if (!pl0::value_of(chosen, name)) chosen.push_back(pl0::FINALVALUE{name, *v});
    }
    expect.values = chosen;
  }
  return pl0::STATUS_OK;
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

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE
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

  pl0::Expectation expect;
  std::thread([&] { status = expectation(o, expect); }).join();  // the reference runs there
  if (status != pl0::STATUS_OK) return status;

  std::vector<std::string> empty_folders;
  std::vector<pl0::Program> programs = pl0::find_programs(o.files, o.find, empty_folders);
  for (const std::string& folder : empty_folders) {
    std::fprintf(stderr, "pl0check: %s: no .pl0 file in this folder\n", folder.c_str());
  }
  if (!o.roster.empty()) {
    std::string text, why;
    if (pl0::read_file(o.roster, text, why) != pl0::STATUS_OK) {
      return bad_expectation("cannot read the roster " + o.roster + ": " + why);
    }
    pl0::add_missing(programs, o.files, pl0::parse_roster(text));
  }
  // A share may hold no program while the class has some: that is a pass.
  bool any = std::any_of(programs.begin(), programs.end(),
                         [](const pl0::Program& p) { return p.verdict != Verdict::not_graded; });
  programs = pl0::share(std::move(programs), o.shard);
  unsigned jobs = o.jobs != 0 ? o.jobs : std::thread::hardware_concurrency();
  std::vector<pl0::Grade> grades = pl0::grade_all(programs, expect, o.limits, jobs);

  status = write_report(pl0::report(grades, o.format, o.report));
  if (status != pl0::STATUS_OK) return status;
  pl0::Summary s = pl0::summarize(grades);
  return any && s.of(Verdict::pass) == s.programs ? pl0::STATUS_OK : pl0::STATUS_NOT_ALL_PASS;
}

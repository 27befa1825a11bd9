// grading/pl0check.cpp: pl0check, which grades a class's PL/0 programs in
// one command: every program is compiled and run in this process, one
// thread per job, and its final state compared with a SPEC or with a
// reference solution's. The only place of the grader that touches the
// real process: the options, the threads' stack, the report on standard
// output and the messages on standard error.
#include <getopt.h>
#include <pthread.h>

#include <cerrno>
#include <charconv>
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
  std::vector<std::string> files;
};

// Says what is wrong, and where to read more.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "pl0check: %s\nTry 'pl0check --help' for more information.\n", why.c_str());
  return pl0::STATUS_USAGE;
}

// A problem with what the grading is measured against: the SPEC or the
// reference. Nothing is graded then.
int bad_expectation(const std::string& why) {
  std::fprintf(stderr, "pl0check: %s\n", why.c_str());
  return pl0::STATUS_USAGE;
}

// Reads a whole number from 1 to max into out; returns the message of a
// usage error, or an empty string.
template <class Number>
std::string number(const char* option, const char* text, Number max, Number& out) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, out);
  if (ec == std::errc::result_out_of_range ||
      (ec == std::errc{} && ptr == end && (out == 0 || out > max))) {
    return std::string(option) + ": '" + text + "' is out of range (1 to " + std::to_string(max) +
           ")";
  }
  if (ec != std::errc{} || ptr != end)
    return std::string(option) + ": '" + text + "' is not a number";
  return "";
}

// The most jobs at once: more threads than this grade no faster.
constexpr unsigned JOBS_MAX = 1024;

// Reads the options; returns -1 to go on, or the exit status.
int parse(int argc, char** argv, Options& o) {
  enum : int { VARS = 256, MAX_OUTPUT, FORMAT };
  static const option longs[] = {
      {"expect", required_argument, nullptr, 'e'},
      {"reference", required_argument, nullptr, 'r'},
      {"vars", required_argument, nullptr, VARS},
      {"output", no_argument, nullptr, 'o'},
      {"max-steps", required_argument, nullptr, 's'},
      {"max-output", required_argument, nullptr, MAX_OUTPUT},
      {"jobs", required_argument, nullptr, 'j'},
      {"format", required_argument, nullptr, FORMAT},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages below name the program and the option
  for (;;) {
    int c = getopt_long(argc, argv, ":e:r:os:j:hV", longs, nullptr);
    if (c == -1) break;
    std::string problem;
    switch (c) {
      case 'e': o.spec = optarg; break;
      case 'r': o.reference = optarg; break;
      case VARS: {
        o.vars_given = true;
        o.vars.clear();
        std::stringstream list(optarg);
        std::string name;
        while (std::getline(list, name, ',')) o.vars.push_back(name);
        if (o.vars.empty()) return usage_error("--vars: no NAME given");
        break;
      }
      case 'o': o.output = true; break;
      case 's': problem = number("--max-steps", optarg, ULONG_MAX, o.limits.max_steps); break;
      case MAX_OUTPUT:
        problem = number("--max-output", optarg, ULLONG_MAX, o.limits.max_output);
        break;
      case 'j': problem = number("--jobs", optarg, JOBS_MAX, o.jobs); break;
      case FORMAT: {
        bool known = false;
        for (int f = 0; f < 4; ++f) {
          if (std::strcmp(optarg, pl0::FORMAT_NAMES[f]) == 0) {
            o.format = static_cast<pl0::Format>(f);
            known = true;
          }
        }
        if (!known)
          problem = "--format: '" + std::string(optarg) + "' is not text, tap, junit or json";
        break;
      }
      case 'h': std::fputs(pl0::PL0CHECK_USAGE, stdout); return 0;
      case 'V': std::printf("pl0check %s\n", PL0_VERSION); return 0;
      case ':':
        return usage_error("option '" + std::string(argv[optind - 1]) + "' needs an argument");
      default:
        if (std::strncmp(argv[optind - 1], "--", 2) == 0) {
          return usage_error("unknown option, or an argument it does not take: '" +
                             std::string(argv[optind - 1]) + "'");
        }
        return usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    }
    if (!problem.empty()) return usage_error(problem);
  }
  for (int k = optind; k < argc; ++k) o.files.emplace_back(argv[k]);
  if (o.files.empty()) return usage_error("no FILE given");
  if (o.spec.empty() == o.reference.empty()) {
    return usage_error(o.spec.empty() ? "no expectation: give --expect=SPEC or --reference=FILE"
                                      : "--expect and --reference are two expectations: give one");
  }
  if (o.output && o.reference.empty()) return usage_error("--output needs --reference");
  return -1;
}

// Reads the expectation from the SPEC or the reference; returns -1 to go
// on, or the exit status.
int expectation(const Options& o, pl0::Expectation& expect) {
  std::string from;  // what the expectation comes from, in messages
  if (!o.spec.empty()) {
    from = o.spec;
    std::string text;
    std::string why = pl0::read_file(o.spec, text);
    if (!why.empty()) return bad_expectation("cannot read the SPEC " + o.spec + ": " + why);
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
  return -1;
}

// Writes the report whole; returns 0 or the status of a failed write.
int write_report(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return 0;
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
  int status = parse(argc, argv, o);
  if (status >= 0) return std::fflush(stdout) == 0 ? status : pl0::STATUS_OUTPUT;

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
  if (status >= 0) return status;

  std::vector<std::string> empty_folders;
  std::vector<pl0::Program> programs = pl0::find_programs(o.files, empty_folders);
  for (const std::string& folder : empty_folders) {
    std::fprintf(stderr, "pl0check: %s: no .pl0 file in this folder\n", folder.c_str());
  }
  unsigned jobs = o.jobs != 0 ? o.jobs : std::thread::hardware_concurrency();
  std::vector<pl0::Grade> grades = pl0::grade_all(programs, expect, o.limits, jobs);

  status = write_report(pl0::report(grades, o.format));
  if (status != 0) return status;
  pl0::Summary s = pl0::summarize(grades);
  return s.programs > 0 && s.of(Verdict::pass) == s.programs ? pl0::STATUS_OK
                                                             : pl0::STATUS_NOT_ALL_PASS;
}

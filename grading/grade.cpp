#include "grading/grade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "base/limits.h"
#include "base/platform.h"
#include "base/status.h"
#include "diagnostics/message.h"
#include "driver/result.h"
#include "driver/run.h"
#include "driver/text_platform.h"
#include "grading/assignment.h"
#include "grading/cases.h"
#include "grading/find.h"

namespace pl0 {

namespace {

// ORDER VERDICT
constexpr const char* VERDICT_WORDS[VERDICT_COUNT] = {
    "pass",           "wrong",
    "compile errors", "run-time error",
    "step limit",     "output limit",
    "cannot be read", "not graded",
    "missing",        "link outside the folder",
    "too large",      "out of memory",
    "no constant",    "requirement not met",
};
constexpr const char* VERDICT_KEYS[VERDICT_COUNT] = {
    "pass",         "wrong",         "compile_errors", "run_error",   "step_limit",
    "output_limit", "unreadable",    "not_graded",     "missing",     "outside_link",
    "too_large",    "out_of_memory", "no_constant",    "requirement",
};

// The reason for errno value e, safe on any thread.
std::string reason(int e) { return std::error_code(e, std::generic_category()).message(); }

// The world of one graded run: the source from memory, no listing, no
// standard input, a clock that stands still (the console then writes only
// when its buffer is full, or at the end), and a console that receives the
// stored values alone, one a line (SessionOptions::values_only), and keeps
// them when asked.
class GradePlatform : public TextPlatform, public Sink {
 public:
  GradePlatform(const std::string& source, RunResult& result, bool keep)
      : TextPlatform(source), result_(result), keep_(keep) {}

  Sink& console() override { return *this; }

  // Whole lines only: the output limit may cut the last one short.
  int write(const char* data, std::size_t n) override {
    if (!keep_) return 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (data[k] != '\n') {
        line_ += data[k];
        continue;
      }
      int v = 0;
      std::from_chars(line_.data(), line_.data() + line_.size(), v);
      result_.stored.push_back(static_cast<std::int16_t>(v));
      line_.clear();
    }
    return 0;
  }

 private:
  RunResult& result_;
  bool keep_;  // the stored values are kept
  std::string line_;
};

// Keeps the first report of a run in pl0run's form.
class FirstReport : public RunObserver {
 public:
  FirstReport(const std::string& name, std::string* all) : name_(name), all_(all) {}
  // The first report, or one that caused every report before it, which
  // pl0run shows first (a missing 'then' after the condition it ran on).
  void error(const REPORT& r) override {
    bool leads = r.causes > 0 && r.causes >= told_;
    ++told_;
    if (r.kind == KIND::incomplete) incomplete = true;  // its stop says nothing more
    if (all_ != nullptr) *all_ += format_report(name_, r, false) + format_extras(name_, r, false);
    if (!line.empty() && !leads) return;
    std::string m = format_report(name_, r, false);
    line = m.substr(0, m.find('\n'));
  }
  std::string line;
  bool incomplete = false;  // the source's early end was told

 private:
  const std::string& name_;
  std::string* all_;  // every report in full, or null
  int told_ = 0;      // the reports told so far
};

// The budget of a first run on the reference loop. A class program needs a
// few hundred steps; making native code for it would cost more than running
// it, and the system calls that map the code are shared by every job. A
// program that needs more is run again from its start with its whole
// budget, on the fastest loop: the same steps, so the same end.
constexpr unsigned long FIRST_BUDGET = 10'000;

// One run of source within limits.
RunResult run_once(const std::string& name, const std::string& source, const GradeLimits& limits,
                   const RunSetup& setup);

// An identifier as the scanner reads one.
bool is_name(const std::string& s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The grade of a program whose grading ran out of memory. What it needs is
// made before the string it holds; if even that fails, the name is left out.
Grade out_of_memory(const std::string& path) {
  Grade g;
  g.verdict = Verdict::out_of_memory;
  g.run.ended = Verdict::out_of_memory;
  try {
    g.file = path;
    g.run.diagnostic = path + ": error: out of memory";
  } catch (const std::bad_alloc&) {
    g.run.diagnostic.clear();
  }
  return g;
}

}  // namespace

// A carriage return counts as a blank, so a text with CRLF line ends gives the same names and
// values as one with LF.
std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

const char* verdict_words(Verdict v) { return VERDICT_WORDS[static_cast<int>(v)]; }
const char* verdict_key(Verdict v) { return VERDICT_KEYS[static_cast<int>(v)]; }

RunResult run_program(const std::string& name, const std::string& source, const GradeLimits& limits,
                      const RunSetup& setup) {
  if (limits.max_steps > FIRST_BUDGET) {
    GradeLimits first = limits;
    first.max_steps = FIRST_BUDGET;
    RunResult quick = run_once(name, source, first, setup);
    if (quick.ended != Verdict::step_limit) return quick;
  }
  return run_once(name, source, limits, setup);
}

namespace {

RunResult run_once(const std::string& name, const std::string& source, const GradeLimits& limits,
                   const RunSetup& setup) {
  RunResult result;
  GradePlatform platform(source, result, limits.keep_stored);
  FirstReport first(name, setup.keep_messages ? &result.messages : nullptr);
  SessionOptions options;
  options.observer = &first;
  options.step_budget = limits.max_steps;
  options.values_only = true;
  options.listing = false;
  options.max_output = limits.max_output;
  options.presets = setup.presets;
  const SessionResult r = run_file(platform, name, options, [&](const RUNSTATE& st) {
    if (setup.keep_last && st.running) result.last = final_state(st.tab, st.vm);
    if (setup.look) setup.look(st);
  });
  const RESULTWORDS words = pl0::words(r, {"--max-steps", "--max-output", "stored values"});

  // The first message as pl0run writes it: the first report, else the stop.
  result.diagnostic = first.line;
  if (!r.stop.message.empty()) {
    std::string m = format_report(name, r.shown_stop, false);
    if (result.diagnostic.empty()) result.diagnostic = m.substr(0, m.find('\n'));
    // As pl0run shows it: an early end of the source is told once.
    bool told = first.incomplete && r.status == STATUS_INCOMPLETE;
    if (setup.keep_messages && !told) result.messages += m;
  }
  Verdict& v = result.ended;
  if (r.status == STATUS_OUTPUT_LIMIT) {
    v = Verdict::output_limit;
    result.diagnostic = words.limit;
  } else if (r.ended == Ending::step_limit) {
    v = Verdict::step_limit;
    result.diagnostic = words.limit;
  } else if (r.ended == Ending::memory) {
    v = Verdict::out_of_memory;
    result.diagnostic = name + ": error: out of memory";
  } else if (r.compile_errors > 0 || (!r.running && r.status != STATUS_OK)) {
    // A stop while compiling (the source ended too early, a limit of the
    // compiler) is one error more; the 31st error is numbered.
    v = Verdict::compile_errors;
    result.errors = r.errors;
  } else if (r.ended != Ending::end || r.run_errors > 0) {
    v = Verdict::run_error;  // a stop while running, or errors on the way to the end
    if (result.diagnostic.empty()) {
      result.diagnostic = name + ": error: the run ended with status " + std::to_string(r.status);
    }
  }
  result.final = r.final;
  return result;
}

}  // namespace

int read_file(const std::string& path, std::string& text, std::string& why, unsigned long long max,
              bool no_follow) {
  int fd = open_path(path, no_follow);
  if (fd < 0) {
    why = errno == ELOOP && no_follow ? "a link now, not followed" : reason(errno);
    return STATUS_NO_FILE;
  }
  bool too_long = false;
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0) {
    e = errno;
  } else if (S_ISDIR(st.st_mode)) {
    e = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > max) {
    too_long = true;
  } else {
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0 && text.size() + static_cast<std::size_t>(n) > max) {
        too_long = true;  // it grew since
        break;
      } else if (n > 0) {
        text.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        e = errno;
        break;
      }
    }
  }
  ::close(fd);
  if (too_long) {
    text.clear();
    text.shrink_to_fit();
    why = "longer than " + std::to_string(max) + (max == 1 ? " byte" : " bytes") +
          ", the limit of --max-source";
    return STATUS_OUTPUT_LIMIT;
  }
  if (e != 0) why = reason(e);
  return why.empty() ? STATUS_OK : STATUS_NO_FILE;
}

bool read_program(const std::string& path, const GradeLimits& limits, bool no_follow,
                  std::string& source, RunResult& unread) {
  int status = read_file(path, source, unread.diagnostic, limits.max_source, no_follow);
  if (status == STATUS_OK) return true;
  unread.ended = status == STATUS_OUTPUT_LIMIT ? Verdict::too_large : Verdict::unreadable;
  return false;
}

RunResult run_path(const std::string& path, const GradeLimits& limits, bool no_follow) {
  std::string source;
  RunResult unread;
  if (!read_program(path, limits, no_follow, source, unread)) return unread;
  return run_program(path, source, limits);
}

// Searches from the back, so among equal names the last one wins; distinct keeps the same one.
std::optional<std::int16_t> value_of(const std::vector<FINALVALUE>& final,
                                     const std::string& name) {
  for (auto it = final.rbegin(); it != final.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return std::nullopt;
}

// Drops an entry when its name comes again later: x=1, y=2, x=3 becomes y=2, x=3.
std::vector<FINALVALUE> distinct(const std::vector<FINALVALUE>& final) {
  std::vector<FINALVALUE> out;
  for (std::size_t k = 0; k < final.size(); ++k) {
    bool later = std::any_of(final.begin() + static_cast<long>(k) + 1, final.end(),
                             [&](const FINALVALUE& v) { return v.name == final[k].name; });
    if (!later) out.push_back(final[k]);
  }
  return out;
}

// Only a run that passed so far is compared; any other verdict stays and leaves the differences
// empty.
Grade judge(const std::string& file, RunResult run, const Expectation& expect) {
  Grade g;
  g.file = file;
  g.verdict = run.ended;
  g.run = std::move(run);
  if (g.verdict != Verdict::pass) return g;
  for (const FINALVALUE& want : expect.values) {
    std::optional<std::int16_t> found = value_of(g.run.final, want.name);
    // An empty optional is unequal to every number, so a variable the program does not have is a
    // difference as well.
    if (found != want.value) g.differences.push_back(Difference{want.name, want.value, found});
  }
  if (expect.output) {
    const std::vector<std::int16_t>& a = expect.stored;
    const std::vector<std::int16_t>& b = g.run.stored;
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    if (k < a.size() || k < b.size()) {
      // Positions count from 1. Expected 1 2 3 and found 1 2 stop at k = 2: position 3, expected
      // 3, found nothing.
      OutputDifference d{k + 1, std::nullopt, std::nullopt};
      if (k < a.size()) d.expected = a[k];
      if (k < b.size()) d.found = b[k];
      g.output = d;
    }
  }
  if (!g.differences.empty() || g.output) g.verdict = Verdict::wrong;
  return g;
}

bool parse_value_line(const std::string& s, FINALVALUE& v, std::string& why) {
  std::size_t eq = s.find('=');
  if (eq == std::string::npos) {
    why = "'" + s + "' is not 'name = value'";
    return false;
  }
  std::string name = trimmed(s.substr(0, eq));
  std::string value = trimmed(s.substr(eq + 1));
  if (!is_name(name)) {
    why = "'" + name + "' is not a name (a-z, then a-z and 0-9)";
    return false;
  }
  if (name.size() > ALFA_LEN) name.resize(ALFA_LEN);  // as the scanner reads it
  const char* a = value.data();
  const char* z = a + value.size();
  if (a != z && *a == '+') ++a;
  int n = 0;
  auto [ptr, ec] = std::from_chars(a, z, n);
  if (value.empty() || ec == std::errc::invalid_argument || ptr != z) {
    why = "'" + value + "' is not a number";
    return false;
  }
  if (ec == std::errc::result_out_of_range || n < INT16_MIN || n > INT16_MAX) {
    why = "'" + value + "' is out of range (-32768 to 32767)";
    return false;
  }
  v = FINALVALUE{name, static_cast<std::int16_t>(n)};
  return true;
}

std::vector<SpecProblem> parse_spec(const std::string& text, std::vector<FINALVALUE>& values) {
  std::vector<SpecProblem> problems;
  std::set<std::string> seen;
  std::size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string s = trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (s.empty() || s[0] == '#') continue;
    FINALVALUE v;
    std::string why;
    if (!parse_value_line(s, v, why)) {
      problems.push_back({line, why});
    } else if (!seen.insert(v.name).second) {
      problems.push_back({line, "'" + v.name + "' is given twice"});
    } else {
      values.push_back(v);
    }
  }
  return problems;
}

std::vector<Grade> grade_all(const std::vector<Program>& programs, const Expectation& expect,
                             const GradeLimits& limits, unsigned jobs) {
  Assignment one;
  one.cases.resize(1);
  one.cases[0].expect = expect;
  one.cases[0].points.assign(expect.values.size(), 1);
  return grade_all(programs, one, limits, jobs);
}

std::vector<Grade> grade_all(const std::vector<Program>& programs, const Assignment& assignment,
                             const GradeLimits& limits, unsigned jobs, bool messages) {
  std::vector<Grade> grades(programs.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < programs.size(); k = next++) {
      const Program& p = programs[k];
      auto start = std::chrono::steady_clock::now();
      try {
        grades[k] = grade_program(p, assignment, limits, messages);
      } catch (const std::bad_alloc&) {
        grades[k] = out_of_memory(p.path);
      }
      grades[k].seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  };
  jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(programs.size())));
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  return grades;
}

}  // namespace pl0

// grading/grade.h: grades PL/0 programs by their final state. Each program
// is compiled and run in this process, on a platform of its own that holds
// the source in memory, collects the stored values and writes no listing,
// within a step limit and an output limit; the values that the main
// program's variables hold at its end are compared with the expected ones.
// Runs share nothing, so that any number of them may go at once, one a
// thread (grade_all).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/final_state.h"

namespace pl0 {

struct CONSTPRESET;
struct RUNSTATE;
struct Assignment;

// What a program may spend unless told otherwise: an endless loop stops
// after DEFAULT_MAX_STEPS instructions (a fraction of a second), and a
// program that prints forever after DEFAULT_MAX_OUTPUT bytes of stored
// values, counted as pl0run -q writes them (about 200 000 values).
inline constexpr unsigned long DEFAULT_MAX_STEPS = 10'000'000;
inline constexpr unsigned long long DEFAULT_MAX_OUTPUT = 1'000'000;

// A source longer than this is not read on (--max-source).
inline constexpr unsigned long long DEFAULT_MAX_SOURCE = 1'000'000;

struct GradeLimits {
  unsigned long max_steps = DEFAULT_MAX_STEPS;
  unsigned long long max_output = DEFAULT_MAX_OUTPUT;
  unsigned long long max_source = DEFAULT_MAX_SOURCE;
  // Keep the stored values in RunResult::stored: only when they are
  // compared (--output), since a program that prints forever stores a
  // megabyte of them.
  bool keep_stored = false;
};

// ORDER VERDICT: VERDICT_COUNT and the tables of verdict_words and
// verdict_key follow this order, which is also the summary's.
enum class Verdict : int {
  pass,
  wrong,
  compile_errors,
  run_error,
  step_limit,
  output_limit,
  unreadable,
  // An entry that is not a program: a folder named *.pl0, another
  // extension, a hidden file, a device, a FIFO. Listed, never counted.
  not_graded,
  missing,        // on the roster, but no file or folder of that name
  outside_link,   // a link in a folder to a file outside it
  too_large,      // the source is longer than --max-source
  out_of_memory,  // memory ran out while this program was graded
  no_constant,    // a case sets a constant that the program does not declare
  requirement,    // the program's code misses a requirement of the SPEC
};
inline constexpr int VERDICT_COUNT = 14;

// The verdict in the words of the text report ("compile errors") and as
// the key of the machine-readable reports ("compile_errors").
const char* verdict_words(Verdict v);
const char* verdict_key(Verdict v);

// What one run of one program gave.
struct RunResult {
  // pass: the run reached its end without an error; else why it did not.
  Verdict ended = Verdict::pass;
  int errors = 0;  // compile errors: how many (a stop while compiling counts as one)
  // The first message, as pl0run writes it on standard error
  // (FILE:LINE:COLUMN: error N: meaning); for a limit, what stopped the
  // run; for a file that cannot be read, the reason.
  std::string diagnostic;
  std::vector<FINALVALUE> final;     // the main program's variables, when the run ended
  std::vector<std::int16_t> stored;  // the values stored, within the output limit (keep_stored)
  // The main program's variables as a run that stopped early left them,
  // when RunSetup::keep_last asks.
  std::vector<FINALVALUE> last;
  // Every message in full, with its source line and caret line, as pl0run
  // writes them, when RunSetup::keep_messages asks.
  std::string messages;
};

// What a run is given besides its source and its limits, and what else it
// keeps.
struct RunSetup {
  // The constants it sets before compiling, each marked when the program
  // declares it; null for none.
  std::vector<CONSTPRESET>* presets = nullptr;
  bool keep_last = false;      // RunResult::last
  bool keep_messages = false;  // RunResult::messages
  // Shown the state the run left: the code, the table, the machine.
  std::function<void(const RUNSTATE&)> look;
};

// Reads the regular file at path whole into text: STATUS_OK, or
// STATUS_NO_FILE with the reason the file cannot be read in why. Anything
// but a regular file is refused without being opened for long, so that a
// FIFO never blocks. A file longer than max bytes is not read on:
// STATUS_OUTPUT_LIMIT, with the reason. With no_follow a link is refused.
int read_file(const std::string& path, std::string& text, std::string& why,
              unsigned long long max = ~0ULL, bool no_follow = false);

// Compiles and runs source, named name in messages.
RunResult run_program(const std::string& name, const std::string& source, const GradeLimits& limits,
                      const RunSetup& setup = {});
// The same for the file at path: a regular file, read whole; anything else,
// or a file that cannot be read, gives Verdict::unreadable with the reason,
// one longer than limits.max_source Verdict::too_large.
RunResult run_path(const std::string& path, const GradeLimits& limits, bool no_follow = false);
// Reads the source of run_path: true, or false with the verdict and the
// reason in unread.
bool read_program(const std::string& path, const GradeLimits& limits, bool no_follow,
                  std::string& source, RunResult& unread);

// What must hold at the end of a run.
struct Expectation {
  std::vector<FINALVALUE> values;  // each name at most once
  bool output = false;             // also the stored values, in order:
  std::vector<std::int16_t> stored;
};

// A variable whose final value is not the expected one; found is empty when
// the program has no such variable.
struct Difference {
  std::string name;
  std::int16_t expected;
  std::optional<std::int16_t> found;
};

// The first stored value that differs from the expectation: position counts
// from 1; an empty side has no value there (the list ended before).
struct OutputDifference {
  std::size_t position;
  std::optional<std::int16_t> expected;
  std::optional<std::int16_t> found;
};

// One case of a SPEC of several, as a program met it.
struct CaseGrade {
  std::string name;  // as the SPEC names the case; empty for the one unnamed case
  Verdict verdict = Verdict::pass;
  RunResult run;
  std::vector<Difference> differences;     // for wrong
  std::optional<OutputDifference> output;  // for wrong, with Expectation::output
  std::vector<std::string> missing;        // for no_constant: the constants not declared
  long long score = 0;
};

// A requirement on the program's code, met or missed with the reason.
struct RequirementGrade {
  std::string name;  // as the SPEC writes it: "recursion"
  bool met = true;
  std::string why;  // when missed: "no procedure calls itself"
  int points = 0;   // earned
};

struct Grade {
  std::string file;
  Verdict verdict = Verdict::pass;
  // For a SPEC of several cases, those of the first case that does not
  // pass, else of the first case.
  RunResult run;
  std::vector<Difference> differences;     // for wrong
  std::optional<OutputDifference> output;  // for wrong, with Expectation::output
  // With a scored SPEC: every case in the SPEC's order, every requirement,
  // and the points earned of the most there are.
  bool scored = false;
  std::vector<CaseGrade> cases;
  std::vector<RequirementGrade> requirements;
  long long score = 0, worth = 0;
  // A digest of the code compiled, 0 when it did not compile (--similar).
  std::uint64_t code_digest = 0;
  double seconds = 0;  // how long its grading took, measured (never part of a verdict)
};

// The verdict of a run: how it ended, and when it ended without error,
// whether its final state (and its stored values) meet the expectation.
Grade judge(const std::string& file, RunResult run, const Expectation& expect);

// The value of the variable called name that the program uses (the later
// of two declarations), if it has one.
std::optional<std::int16_t> value_of(const std::vector<FINALVALUE>& final, const std::string& name);

// The final state as the expectation of the others: each name once, with
// the value of the variable the program uses, in the order of declaration.
std::vector<FINALVALUE> distinct(const std::vector<FINALVALUE>& final);

// A problem in a SPEC, on line line (from 1).
struct SpecProblem {
  int line;
  std::string message;
};

// Reads the lines of a SPEC: "name = value", blanks around the parts, a
// name as PL/0 reads it (a lower-case letter, then lower-case letters and
// digits, the same name as its first ten characters), a value from -32768
// to 32767 with an optional sign. Empty lines and lines that start with #
// are skipped. Returns the problems found, every one; values holds the
// good lines.
std::vector<SpecProblem> parse_spec(const std::string& text, std::vector<FINALVALUE>& values);

// One line of a SPEC, without blanks around it, read as "name = value":
// false with the problem in why.
bool parse_value_line(const std::string& line, FINALVALUE& v, std::string& why);
// s without the blanks around it.
std::string trimmed(const std::string& s);

// An entry of the report, found from the operands (grading/find.h): a
// program to grade (verdict pass), or the verdict it has without a run and
// the reason.
struct Program {
  std::string path;
  std::string reason;
  Verdict verdict = Verdict::pass;
  bool no_follow = false;  // found as a file in a folder: a link there now is not followed
};

// Grades every program, jobs at a time (at least one), and returns the
// grades in the order of programs. Each job is a thread that takes the next
// program until none is left; a run needs RUN_STACK_SIZE of stack, which
// the program that calls this sets as the default of new threads. Memory
// that runs out while one program is graded is that program's verdict.
std::vector<Grade> grade_all(const std::vector<Program>& programs, const Expectation& expect,
                             const GradeLimits& limits, unsigned jobs);
// The same for the cases of an assignment (grading/cases.h); with
// messages, each run keeps its messages in full (for feedback).
std::vector<Grade> grade_all(const std::vector<Program>& programs, const Assignment& assignment,
                             const GradeLimits& limits, unsigned jobs, bool messages = false);

}  // namespace pl0

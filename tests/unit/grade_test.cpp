// The grader's library: the final state a run leaves, the verdict of each
// way a run ends, the SPEC reader, the comparison, and the first message in
// pl0run's form.
#include "grading/grade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/status.h"
#include "grading/report.h"

namespace pl0 {
namespace {

// The fixed name is what puts "prog.pl0:" at the head of the diagnostics expected below. The
// source goes in as text, so no file is needed, and a test that passes no limits runs under the
// defaults of GradeLimits.
RunResult run(const std::string& source, GradeLimits limits = {}) {
  return run_program("prog.pl0", source, limits);
}

// The main program's variables only, in the order of declaration, whatever
// the procedures declare and whatever slots their entries leave behind.
TEST(FinalState, MainVariablesOnly) {
  struct Case {
    const char* what;
    const char* src;
    const char* want;
  };
  // In the nested case inner sets y to 7, outer sets x to 1, and sibling then writes 9 three
  // times, so a 9 in the result would mean a procedure's slot was taken for a main variable. With
  // x declared twice, the later one takes the assignment: the first x stays 0, the last is 5, and
  // y is 6. 2048 * 16 is 32768, one past the 16-bit maximum, hence -32768.
  const Case cases[] = {
      {"nothing declared", "begin end.", ""},
      {"constants are no variables", "const c = 4; var v; v := c.", "v = 4\n"},
      {"in the order of declaration", "var b, a; begin a := 1; b := 2 end.", "b = 2\na = 1\n"},
      {"a procedure's variables are not the main program's",
       "var s;\nprocedure p;\n  var k, j;\n  begin k := 5; j := k; s := j end;\ncall p.",
       "s = 5\n"},
      {"nested procedures, their slots reused by a sibling",
       "var x, y;\n"
       "procedure outer;\n"
       "  var a;\n"
       "  procedure inner;\n"
       "    var b, c;\n"
       "    begin b := 7; c := b; y := c end;\n"
       "  begin a := 1; call inner; x := a end;\n"
       "procedure sibling;\n"
       "  var d, e, f;\n"
       "  begin d := 9; e := d; f := e end;\n"
       "begin call outer; call sibling end.",
       "x = 1\ny = 7\n"},
      {"a name declared twice, both listed", "var x, y, x;\nbegin x := 5; y := x + 1 end.",
       "x = 0\ny = 6\nx = 5\n"},
      {"the local of the same name does not count",
       "var n;\nprocedure p;\n  var n;\n  n := 3;\nbegin n := 1; call p end.", "n = 1\n"},
      {"values wrap to 16 bits", "var w; w := 2048 * 16.", "w = -32768\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run(c.src);
    EXPECT_EQ(r.ended, Verdict::pass) << r.diagnostic;
    EXPECT_EQ(final_lines(r.final), c.want);
  }
}

// Each way a run ends is its own verdict, with what it rests on.
TEST(RunProgram, EveryEnd) {
  struct Case {
    const char* what;
    const char* src;
    Verdict want;
    int errors;
    const char* diagnostic;
    bool final;  // the final state is kept: the run reached its end
  };
  const Case cases[] = {
      {"ends", "var s; s := 1.", Verdict::pass, 0, "", true},
      {"numbered errors", "var s;\nbegin s := t;\nu := s end.", Verdict::compile_errors, 2,
       "prog.pl0:2:12: error 1: 't' is not declared", false},
      {"the source ends too early", "var s;\nbegin s := 1", Verdict::compile_errors, 1,
       "prog.pl0:2:13: error: program incompleted: the source ends after '1', before the 'end' of "
       "the 'begin' on line 2",
       false},
      {"numbered errors, then it ends too early", "var s;\nbegin s := t", Verdict::compile_errors,
       2, "prog.pl0:2:12: error 1: 't' is not declared", false},
      {"an empty source", "", Verdict::compile_errors, 1,
       "prog.pl0:1:1: error: program incompleted: the source holds no program", false},
      {"division by zero", "var s, z;\nbegin z := 0; s := 5 / z end.", Verdict::run_error, 0,
       "prog.pl0:2:22: error 31: division by zero", true},
      {"stack overflow", "var s;\nprocedure p;\n  call p;\ncall p.", Verdict::run_error, 0,
       "prog.pl0:3:8: error: stack overflow: 'p' called itself 165 times; the machine has "
       "room for 500 cells, 3 per call",
       false},
      {"an endless loop", "var s;\nbegin s := 1; while 1 = 1 do begin end end.",
       Verdict::step_limit, 0, "stopped after 1000 steps, the limit of --max-steps", false},
      {"an endless printer", "var s;\nbegin s := 1; while 1 = 1 do s := s + 1 end.",
       Verdict::output_limit, 0,
       "stopped after 100 bytes of stored values, the limit of --max-output", false},
  };
  GradeLimits small;
  small.max_steps = 1000;
  small.max_output = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run(c.src, small);
    EXPECT_EQ(verdict_key(r.ended), std::string(verdict_key(c.want)));
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.diagnostic, c.diagnostic);
    EXPECT_EQ(!r.final.empty(), c.final);
  }
}

// The output limit counts the stored values as pl0run -q writes them, and
// keeps those within it when asked to keep them; else none is kept.
TEST(RunProgram, OutputLimitKeepsTheValuesWithinIt) {
  GradeLimits limits;
  limits.max_output = 8;
  RunResult r = run("var a; begin a := 1; a := 22; a := 333 end.", limits);
  EXPECT_EQ(r.ended, Verdict::output_limit);
  EXPECT_TRUE(r.stored.empty());
  limits.keep_stored = true;
  limits.max_output = 9;  // "1\n" "22\n" "333\n" is 9 bytes
  r = run("var a; begin a := 1; a := 22; a := 333 end.", limits);
  EXPECT_EQ(r.ended, Verdict::pass);
  EXPECT_EQ(r.stored, (std::vector<std::int16_t>{1, 22, 333}));
  limits.max_output = 8;
  r = run("var a; begin a := 1; a := 22; a := 333 end.", limits);
  EXPECT_EQ(r.ended, Verdict::output_limit);
  EXPECT_EQ(r.stored, (std::vector<std::int16_t>{1, 22}));
}

// The first message is the first error pl0run writes on standard error
// (warnings are not the grader's), for every end-to-end case of pl0run run
// on prog.pl0 with no option that changes the run.
TEST(RunProgram, FirstMessageAsPl0runWritesIt) {
  namespace fs = std::filesystem;
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Counted so that the test cannot pass by skipping every directory.
  int compared = 0;
  for (const auto& dir : fs::directory_iterator(fs::path(PL0_SOURCE_DIR) / "tests/golden")) {
    const fs::path& d = dir.path();
    if (!fs::exists(d / "args") || !fs::exists(d / "expect/stderr") ||
        !fs::exists(d / "files/prog.pl0")) {
      continue;
    }
    std::istringstream args(read(d / "args"));
    std::string arg;
    // The args file holds one argument per line, and a single one outside this list rules the case
    // out.
    bool plain = true;
    while (std::getline(args, arg)) {
      plain = plain && (arg == "prog.pl0" || arg == "-q" || arg == "-n" || arg == "--no-listing");
    }
    std::istringstream stderr_lines(read(d / "expect/stderr"));
    std::string first;
    for (std::string line; first.empty() && std::getline(stderr_lines, line);) {
      // Matching ": error" without a number takes in both "error 31:" and the unnumbered "error:",
      // and passes over warnings.
      if (line.rfind("prog.pl0:", 0) == 0 && line.find(": error") != std::string::npos) {
        first = line;
      }
    }
    if (!plain || first.empty()) continue;
    SCOPED_TRACE(d.filename().string());
    RunResult r = run(read(d / "files/prog.pl0"));
    EXPECT_EQ(r.diagnostic, first);
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

TEST(Spec, LinesAndProblems) {
  std::vector<FINALVALUE> values;
  std::vector<SpecProblem> problems = parse_spec(
      "# the answer\n"
      "s = 385\n"
      "\n"
      "  total=-32768  \r\n"
      "pos = +7\n"
      "averyverylongname = 1\n"
      "x == 1\n"
      "Big = 1\n"
      "y = 32768\n"
      "z = 1e3\n"
      "s = 1\n"
      "w\n"
      "v =\n",
      values);
  std::vector<std::string> got;
  got.reserve(values.size());
  for (const FINALVALUE& v : values) got.push_back(v.name + "=" + std::to_string(v.value));
  EXPECT_EQ(got, (std::vector<std::string>{"s=385", "total=-32768", "pos=7", "averyveryl=1"}));
  std::vector<std::string> told;
  told.reserve(problems.size());
  for (const SpecProblem& p : problems) told.push_back(std::to_string(p.line) + ": " + p.message);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "7: '= 1' is not a number",
                      "8: 'Big' is not a name (a-z, then a-z and 0-9)",
                      "9: '32768' is out of range (-32768 to 32767)",
                      "10: '1e3' is not a number",
                      "11: 's' is given twice",
                      "12: 'w' is not 'name = value'",
                      "13: '' is not a number",
                  }));
}

// The comparison: the variable the program uses, a name it lacks, and the
// first stored value that differs.
TEST(Judge, DifferencesAndOutput) {
  GradeLimits keep;
  keep.keep_stored = true;
  RunResult r = run("var s, i, s; begin i := 3; s := 9 end.", keep);
  Expectation e;
  e.values = {{"s", 9}, {"i", 4}, {"t", 1}};
  Grade g = judge("prog.pl0", r, e);
  EXPECT_EQ(g.verdict, Verdict::wrong);
  EXPECT_EQ(details(g), "i = 3, expected 4; t not declared, expected 1");

  e.values = {{"s", 9}};
  e.output = true;
  e.stored = {3, 9};
  EXPECT_EQ(judge("prog.pl0", r, e).verdict, Verdict::pass);
  e.stored = {3, 8};
  EXPECT_EQ(details(judge("prog.pl0", r, e)), "stored value 2 is 9, expected 8");
  e.stored = {3, 9, 1};
  EXPECT_EQ(details(judge("prog.pl0", r, e)), "stored value 3 missing, expected 1");
  e.stored = {3};
  EXPECT_EQ(details(judge("prog.pl0", r, e)), "stored value 2 is 9, expected no more");
}

TEST(Report, SummaryNamesOnlyTheVerdictsGot) {
  // The first grade is left as constructed, which counts as a pass.
  std::vector<Grade> grades(4);
  grades[1].verdict = Verdict::wrong;
  grades[2].verdict = Verdict::unreadable;
  grades[3].verdict = Verdict::wrong;
  EXPECT_EQ(summary_line(summarize(grades)),
            "4 programs: 1 pass, 3 do not: 2 wrong, 1 cannot be read");
  grades.resize(1);
  EXPECT_EQ(summary_line(summarize(grades)), "1 program: 1 pass");
  EXPECT_EQ(summary_line(summarize({})), "0 programs: 0 pass");
}

// A file found in a folder is read as a file: if a link stands there when it
// is graded, it is refused, and nothing of what it leads to is read. A
// source past the limit is not read on.
TEST(ReadFile, NoFollowAndTheLimit) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("pl0read_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "secret.txt") << "root word";
  fs::create_symlink(dir / "secret.txt", dir / "swapped.pl0");
  std::string text, why;
  EXPECT_EQ(read_file((dir / "swapped.pl0").string(), text, why, ~0ULL, true), STATUS_NO_FILE);
  EXPECT_EQ(why, "a link now, not followed");
  EXPECT_EQ(text, "");
  why.clear();
  EXPECT_EQ(read_file((dir / "swapped.pl0").string(), text, why, 9, false), STATUS_OK);
  EXPECT_EQ(text, "root word");
  text.clear();
  EXPECT_EQ(read_file((dir / "swapped.pl0").string(), text, why, 8, false), STATUS_OUTPUT_LIMIT);
  EXPECT_EQ(why, "longer than 8 bytes, the limit of --max-source");
  EXPECT_EQ(text, "");
  fs::remove_all(dir);
}

// Runs on many threads at once give what each gives alone.
TEST(GradeAll, ThreadsShareNothing) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("pl0grade_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* sources[] = {
      "var s, i;\nbegin s := 0; i := 1; while i <= 10 do begin s := s + i * i; i := i + 1 end end.",
      "var s;\nbegin s := 1; while 1 = 1 do begin end end.",
      "var s, z;\nbegin z := 0; s := 1 / z end.",
      "var s;\nbegin s := t end.",
      "var s;\nbegin s := 1; while 1 = 1 do s := s + 1 end.",
  };
  std::vector<Program> programs;
  // Each of the five sources is used 40 / 5 = 8 times, which gives the eights in the expected
  // totals. Starting at 100 keeps the names equally long, so they sort in number order.
  for (int k = 0; k < 40; ++k) {
    std::string name = (dir / ("p" + std::to_string(100 + k) + ".pl0")).string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is graded.
    std::ofstream(name) << sources[k % 5];
    programs.push_back(Program{name, ""});
  }
  Expectation e;
  // 385 is the sum of the squares from 1 to 10, which only the first source computes. The others
  // end with their own verdicts and are not counted as wrong.
  e.values = {{"s", 385}};
  GradeLimits limits;
  limits.max_steps = 20000;
  limits.max_output = 2000;
  std::string alone = report(grade_all(programs, e, limits, 1), Format::json);
  std::string together = report(grade_all(programs, e, limits, 8), Format::json);
  // Removed before the checks, so the directory goes even when one of them fails.
  fs::remove_all(dir);
  EXPECT_EQ(alone, together);
  EXPECT_NE(alone.find("\"programs\":40,\"pass\":8,\"wrong\":0,\"compile_errors\":8,"
                       "\"run_error\":8,\"step_limit\":8,\"output_limit\":8"),
            std::string::npos)
      << alone.substr(alone.rfind('{'));
}

}  // namespace
}  // namespace pl0

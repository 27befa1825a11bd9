// grading/report.h: the report of a grading in each of its formats, from
// the grades in the order given (grade_all keeps them sorted by path).
// Every format ends with the summary: the programs, how many pass, and how
// many got each other verdict.
//   text   one line per program, "FILE: verdict[: what]", then the summary
//   tap    TAP version 13 for prove: one test per program, the details as
//          comments, the summary as the last comment
//   junit  JUnit XML: one testsuite, one testcase per program, with a
//          failure (an error when the file cannot be read, skipped when
//          it is not graded); classname is the program's folder
//   Names and messages keep every byte (grading/escape.h).
//   json   JSON Lines: one object per program, then {"summary": {...}}
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "grading/grade.h"

namespace pl0 {

enum class Format { text, tap, junit, json, csv };

// The names of the formats as --format takes them, in the order of Format.
// csv, the gradebook, is written by grading/gradebook.h.
inline constexpr const char* FORMAT_NAMES[] = {"text", "tap", "junit", "json", "csv"};
inline constexpr int FORMAT_COUNT = 5;

// How many programs got each verdict, in the order of Verdict; the
// entries that are not graded are not programs.
struct Summary {
  std::size_t programs = 0;
  std::array<std::size_t, VERDICT_COUNT> count{};
  // With a scored SPEC: the points of every program added up, of the most.
  bool scored = false;
  long long score = 0, worth = 0;
  std::size_t of(Verdict v) const { return count[static_cast<int>(v)]; }
};
Summary summarize(const std::vector<Grade>& grades);

// "8 programs: 1 pass, 7 do not: 2 wrong, 1 compile errors, ...; 2 not
// graded"; verdicts that no program got are left out. Scored: "...; 31 of
// 40 points".
std::string summary_line(const Summary& s);

// What the verdict of g rests on, in one line: the differences of a wrong
// program, the count and first message of compile errors, the message of a
// run-time error, the limit, the reason a file cannot be read; empty for a
// pass. Scored, with several cases or requirements: each requirement
// missed and each case that does not pass, "case big: wrong: ...".
std::string details(const Grade& g);

// "3 of 5 points".
std::string score_text(long long score, long long worth);
// What the reports may be told besides the grades.
struct ReportOptions {
  std::string suite_name = "pl0check";  // JUnit: the name of the testsuite (--suite-name)
  // JUnit: the measured seconds of each program in time; without it every
  // time is 0, so that the report is the same at every --jobs (--times).
  bool times = false;
};

std::string report(const std::vector<Grade>& grades, Format format,
                   const ReportOptions& options = {});

// A line of the text and TAP reports keeps to one line: control bytes of a
// file name or a message show as '?'.
std::string one_line(std::string_view s);

}  // namespace pl0

// grading/usage.h: what pl0check --help prints; pl0check.1 says the same
// (a test checks that it names every option and status).
#pragma once

namespace pl0 {

// Holds the whole help text as one string, which the compiler joins from adjacent literals, so a
// line without its own \n would run into the next. Defaults and names are typed out rather than
// taken from the code: the formats repeat FORMAT_NAMES and the suite name repeats ReportOptions in
// grading/report.h, so a change there needs one here. The text ends with a newline of its own. As
// an example of the --shard wording, 2/3 of a list of seven entries is the second and the fifth.
inline constexpr const char* PL0CHECK_USAGE =
    "Usage: pl0check [OPTION]... FILE...\n"
    "Grade PL/0 programs by their final state: compile and run each FILE, or each\n"
    ".pl0 file under a folder FILE, and compare the values that the variables of\n"
    "its main program hold at the end with the expected ones.\n"
    "\n"
    "  -e, --expect=SPEC       a file of 'name = value' lines: the final values\n"
    "                          that must hold; or of cases, each with constants\n"
    "                          to set, points and requirements (pl0check(1))\n"
    "  -r, --reference=FILE    a solution: its final values are the expectation\n"
    "      --vars=NAME,...     compare only these variables\n"
    "  -o, --output            also require the stored values, in order, to equal\n"
    "                          the reference's\n"
    "  -s, --max-steps=N       run each program at most N instructions\n"
    "                          (default 10000000)\n"
    "      --max-output=BYTES  stop a program whose stored values pass BYTES bytes,\n"
    "                          counted as pl0run -q writes them (default 1000000)\n"
    "      --max-source=BYTES  do not read a source longer than BYTES (default\n"
    "                          1000000): its verdict is too large\n"
    "  -j, --jobs=N            grade N programs at once (default: the number of\n"
    "                          processors)\n"
    "      --format=FORMAT     text (the default), tap, junit, json or csv\n"
    "      --suite-name=NAME   the name of the JUnit testsuite (default pl0check)\n"
    "      --times             JUnit: the measured time of each program (without\n"
    "                          it every time is 0: the same report at every -j)\n"
    "      --roster=FILE       the expected submissions, a file or folder name a\n"
    "                          line: each that names no program is missing\n"
    "      --follow-links      grade links that lead out of their folder\n"
    "      --shard=K/N         grade share K of N of the sorted list: every Nth\n"
    "                          entry from the Kth\n"
    "      --define=NAME=VALUE set the constant NAME to VALUE before compiling\n"
    "      --feedback=DIR      write a file for each student into DIR\n"
    "      --similar           name the groups of programs with the same code\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Each program gets one verdict: pass, wrong, compile errors, run-time error,\n"
    "step limit, output limit, cannot be read, missing, link outside the folder,\n"
    "too large, out of memory, no constant or requirement not met; every other\n"
    "entry of a folder is listed as not graded, with the reason. The report lists\n"
    "them sorted by name, whatever --jobs is, and ends with a summary.\n"
    "\n"
    "Exit status: 0 every program passes (with --shard: every program of the\n"
    "share); 1 some program does not, or there is none; 64 a usage error, a bad\n"
    "SPEC or roster, or a reference that does not pass; 3 the report cannot be\n"
    "written; 71 memory ran out, not while one program was graded.\n";

}  // namespace pl0

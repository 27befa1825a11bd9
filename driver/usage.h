// driver/usage.h: what pl0run --help prints; docs/command-line.md shows the same text
// (a test compares them) and pl0run.1 says the same.
#pragma once

namespace pl0 {

// Holds the whole help text as one constant, which the header itself neither prints nor parses.
// The adjacent literals join at compile time with nothing between them, so each line must carry
// its own \n, and a comma after one would break the initializer; the last line ends in \n too, so
// a printer need not add one. Descriptions start after 25 characters: "--max-output=BYTES" with
// its indent of 6 takes 24, leaving one space, so a longer option needs its description on the
// next line. Option names, limits and exit statuses are plain text here, so a change to them
// elsewhere doesn't reach this string.
inline constexpr const char* PL0RUN_USAGE =
    "Usage: pl0run [OPTION]... FILE\n"
    "Compile the PL/0 program in FILE and run it, as pl0 does with a typed name,\n"
    "without the prompt; with FILE -, read the program from standard input.\n"
    "Standard output shows what pl0 shows; errors go to standard error as\n"
    "FILE:LINE:COLUMN: error N: what is wrong, with the line and a mark under it.\n"
    "Errors that one slip causes are folded into its first message. The marker\n"
    "line '****' of the listing marks where the compiler noticed an error, which\n"
    "may be a line later than the place its message names.\n"
    "\n"
    "  -q, --quiet            print only the values the program stores, no echo,\n"
    "                         listing or START and END lines\n"
    "  -t, --trace            one line per executed instruction (step, index, the\n"
    "                         instruction and its operation, p, b, t, the value,\n"
    "                         the source line and column) on standard error\n"
    "      --trace=FILE       the same into FILE\n"
    "  -s, --max-steps=N      run at most N instructions (1 to 18446744073709551615)\n"
    "      --max-output=BYTES stop the run when standard output passes BYTES bytes\n"
    "      --final            after a run that ends, print the main program's\n"
    "                         variables, one 'name = value' a line (with -q too)\n"
    "  -l, --listing=PATH     write the listing to PATH instead of TAB.SYM\n"
    "  -n, --no-listing       write no listing\n"
    "      --color[=WHEN]     colour the messages: auto (on a terminal, unless\n"
    "                         NO_COLOR is set), always or never; bare: always\n"
    "  -w                     no warnings, only errors\n"
    "      --all-errors       show every error, also those folded into the first\n"
    "                         message of the slip that caused them\n"
    "      --format           print FILE in the one layout of PL/0 programs on\n"
    "                         standard output and exit, running nothing (status 4\n"
    "                         when it is no program of the grammar)\n"
    "      --engine=NAME      run on reference (one instruction at a time, as\n"
    "                         defined), fast (the portable engine) or native\n"
    "                         (machine code from the start, where it can be\n"
    "                         made); by default the engine, then machine code\n"
    "                         once the run is hot\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 compiled without error and ran to its end; 4 compile errors;\n"
    "5 a run-time error; 6 the output limit; 124 the step limit; 64 a usage\n"
    "error; 1, 2, 3, 71, 128+n, 141 and 255 as for pl0 (see pl0run(1)).\n";

}  // namespace pl0

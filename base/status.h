// base/status.h: every exit status of the programs, pl0run's and
// pl0check's own among them, in one place.
#pragma once

namespace pl0 {

inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_FATAL = 1;           // 31st error, full store, limits
inline constexpr int STATUS_INCOMPLETE = 2;      // source ended too early, read failed
inline constexpr int STATUS_OUTPUT = 3;          // console or TAB.SYM could not be written
inline constexpr int STATUS_COMPILE_ERRORS = 4;  // pl0run: the program has errors, not run
inline constexpr int STATUS_RUN_ERROR = 5;       // pl0run: an error while the program ran
inline constexpr int STATUS_OUTPUT_LIMIT = 6;    // pl0run: standard output passed --max-output
inline constexpr int STATUS_NOT_ALL_PASS = 1;    // pl0check: some program did not pass
inline constexpr int STATUS_USAGE = 64;         // pl0run, pl0check: bad options (sysexits EX_USAGE)
inline constexpr int STATUS_MEMORY = 71;        // out of memory (sysexits EX_OSERR)
inline constexpr int STATUS_BUDGET = 124;       // in-process step budget used up
inline constexpr int STATUS_SIGNAL_BASE = 128;  // + signal number
inline constexpr int STATUS_PIPE = 141;         // the reader of standard output went away
inline constexpr int STATUS_NO_FILE = 255;      // a file cannot be opened, no usable name

}  // namespace pl0

// base/status.h: every exit status of the programs, pl0run's and
// pl0check's own among them, in one place, and the one way the system
// says that a thing failed: its status.
//
// - A failure is told once, where it is found: a message on the console or
//   on standard error. From there on only its exit status travels, one of
//   the statuses below; STATUS_OK says that nothing failed.
// - Every routine that can fail returns the status: STATUS_OK to go on,
//   any other to end with (a session's steps, a sink's write, the front
//   ends' options, pl0check's expectation and report). Where the caller
//   tells the failure, its words go beside the status, never in its place:
//   read_file's reason, a Stop's message.
// - Inside a run, where a failure would have to climb the compiler's
//   recursion or leave the machine's loop, the status travels in a Stop
//   (base/stop.h); SessionCore::guard alone catches it and returns it.
// - At the platform's seam (base/platform.h) the outside world answers
//   with errno values, the reason rather than a status; the session turns
//   each into its message and its status.
// - How a session ended is no failure of a routine: the session's result
//   tells it (driver/result.h), with the status and the counts of errors.
// Neither -1 nor an empty string stands for "no error", and no enumeration
// stands for a way to fail: the loops' Halt and Exit say how a slice of
// the machine ended, the session's Ending what ended a session.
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

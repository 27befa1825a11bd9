// tests/process/harness.h: the real pl0 and pl0run as children of the
// process tests (process_test.cpp), each in a folder of its own, with its
// descriptors, limits and environment set up as a test asks, bounded in
// the files it may write and the memory it may take, and killed when the
// harness ends. The harness never waits for a time: it waits for what it
// needs to see (bytes on a pipe, a file or its text, the child's end, a
// thread of the child asleep in a system call, a signal taken or held),
// each wait with a bound.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pl0::process {

namespace fs = std::filesystem;

extern const char* const PROGRAM;  // pl0
extern const char* const PL0RUN;
extern const std::string PROMPT;
extern const std::string NO_LISTING;  // pl0's words when TAB.SYM cannot be written

// How long a wait of the harness lasts at most before the test fails.
constexpr int WAIT_MS = 20000;

std::string repeat(const std::string& s, int n);
bool ends_with(const std::string& s, const std::string& tail);
void write_file(const fs::path& p, const std::string& text);
std::string read_file(const fs::path& p);

// A folder of its own per test: work/ is the working directory of pl0,
// the rest is the harness's.
struct Folder {
  fs::path root, work;
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path operator/(const std::string& name) const { return work / name; }
  // Files the program left beside the listing while writing it.
  std::vector<std::string> leftovers() const;
};

// "exited N", "killed by signal N" or "stopped".
std::string describe(int wstatus);

// Whether the sanitizer runs in the programs (it needs more address space
// than any limit allows).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// The environment of race_shim.cpp, preloaded so that a race happens at the
// one moment that matters, with ask its NAME=VALUE.
std::vector<std::string> shim_env(const std::string& ask);

// How the child's descriptors are set up.
enum class Out { pipe, file, null, full, closed };

struct ChildSetup {
  std::string stdin_text;
  bool stdin_closed = false;
  Out out = Out::pipe;
  bool err_closed = false;
  std::vector<std::pair<int, rlim_t>> limits;
  // pl0run with this file argument instead of pl0 reading the name, after
  // the options in pl0run_options.
  std::string pl0run_file;
  std::vector<std::string> pl0run_options;
  // NAME=VALUE added to the environment the child inherits; a NAME alone
  // removes it.
  std::vector<std::string> env;
  // For Out::pipe: a pipe of one page, full before the child starts, so
  // that its first write waits without having written anything.
  bool out_full = false;
};

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of standard output, for Out::pipe
  fs::path out_file, err_file;

  // Reads standard output until it holds needle or times out; false then.
  bool read_until(std::string& got, const std::string& needle, int timeout_ms = WAIT_MS) const {
    return read_fd_until(out, got, needle, timeout_ms);
  }
  static bool read_fd_until(int fd, std::string& got, const std::string& needle, int timeout_ms);
  // Reads standard output to its end.
  std::string drain(std::string got = "") const;
  // Waits for the end; kills the child after the timeout ("timed out").
  std::string wait(int timeout_ms = WAIT_MS);
  std::string output() const { return read_file(out_file); }
  std::string error() const { return read_file(err_file); }
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
};

// Starts pl0 (or pl0run) in the folder. Everything the child does between
// fork and exec is prepared before the fork, its input too: it is in the
// pipe before the child can exit, so that no write of the harness meets a
// closed pipe.
void start(Child& c, const Folder& f, const ChildSetup& s);

// A whole run with its output in a file.
struct Result {
  std::string status, out, err;
};
Result run(const Folder& f, ChildSetup s);

// The listing of a source, from a plain run in a folder of its own.
std::string listing_of(const std::string& source);

// pl0 on a pseudo-terminal: the master side is the harness's.
struct Terminal {
  pid_t pid = -1;  // < 0: no pseudo-terminal here
  int master = -1;
  std::string seen;
  // pl0, or pl0run with these arguments.
  explicit Terminal(const Folder& f, const std::vector<std::string>& extra_env = {},
                    std::vector<std::string> pl0run_args = {});
  // Reads the terminal until it has shown needle.
  bool see(const std::string& needle) {
    return Child::read_fd_until(master, seen, needle, WAIT_MS);
  }
  void type(const std::string& text) const;
  std::string wait(int timeout_ms = WAIT_MS);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

// Waits until ready() holds, for timeout_ms at most; true when it did. For
// what only /proc tells, which no one is told of when it changes: it looks
// again every millisecond.
bool poll_until(const std::function<bool()>& ready, int timeout_ms = WAIT_MS);
// Waits until the file holds needle, looking again whenever it is written.
bool wait_for_text(const fs::path& file, const std::string& needle, int timeout_ms = WAIT_MS);
// Waits until the file exists.
bool wait_for_file(const fs::path& file, int timeout_ms = WAIT_MS);

// Whether a thread of pid sleeps in the system call number, with first
// argument first (any when -1).
bool in_call(pid_t pid, long number, long first = -1);

// How signal sig stands in the process pid: not pending; pending while
// every thread holds it, so that it waits; or on its way to a thread that
// takes it.
enum class Pending { none, held, on_its_way };
Pending pending(pid_t pid, int sig);
// Waits until sig, just sent, was taken by a thread of pid or is held.
bool wait_until_arrived(pid_t pid, int sig);

}  // namespace pl0::process

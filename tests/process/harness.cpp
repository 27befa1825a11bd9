/*
 * Runs a program under controlled conditions and lets a test follow it from outside. start and the
 * Terminal constructor build arguments and environment first, then fork; the child bounds itself,
 * enters the work folder and execs, ending with 120 when the folder cannot be entered and 121 when
 * the exec fails. The test then watches a pipe, a terminal, a file or /proc, and wait collects the
 * end as text. Whoever holds a pid above 0 owns the child: wait clears it, and the destructors
 * kill and reap what was not waited for.
 */
#include "tests/process/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/process/sign.h"

namespace pl0::process {

const char* const PROGRAM = PL0_PROGRAM;
const char* const PL0RUN = PL0RUN_PROGRAM;
const std::string PROMPT = "Zadej jmeno souboru obsahujiciho zdrojovy text: ";
const std::string NO_LISTING =
    "\nCHYBA! Nepodarilo se otevrit soubor pro zapis tabulky symbolu...\n";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so a
// child started afterwards finds the whole text.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// mkdtemp puts the unique name in place of the X's in the buffer it is given, so tmpl has to be a
// writable string that it can change.
Folder::Folder() {
  std::string tmpl = (fs::temp_directory_path() / "pl0-process.XXXXXX").string();
  root = ::mkdtemp(tmpl.data());
  work = root / "work";
  fs::create_directory(work);
}

// The overload with an error code keeps a failed removal from throwing out of a destructor.
Folder::~Folder() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::vector<std::string> Folder::leftovers() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(work)) {
    std::string name = e.path().filename().string();
    // rfind from position 0 can match only at the start, so this is a prefix test. The listing
    // TAB.SYM itself has no leading dot and is not counted.
    if (name.rfind(".TAB.SYM", 0) == 0) out.push_back(name);
  }
  return out;
}

std::string describe(int wstatus) {
  if (WIFEXITED(wstatus)) return "exited " + std::to_string(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) return "killed by signal " + std::to_string(WTERMSIG(wstatus));
  return "stopped";
}

std::vector<std::string> shim_env(const std::string& ask) {
  // AddressSanitizer need not come first for the shim.
  return {"LD_PRELOAD=" PL0_RACE_SHIM, ask, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

namespace {

// The largest file a child may write: far more than any test reads.
constexpr rlim_t FILE_SIZE_MAX = rlim_t{64} << 20;
// The address space of a child: ten times what pl0 needs. AddressSanitizer
// reserves far more than any limit allows.
constexpr rlim_t MEMORY_MAX = rlim_t{1} << 30;

// In the child, before the exec: no child outlives the harness, and none
// writes more than a bounded file or takes more than a bounded memory,
// whatever the test asks of it.
void bound_child() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Soft and hard limit are set alike, so an unprivileged child cannot raise its own bound again.
  // Limits survive the exec, which is why setting them here binds the program that follows.
  rlimit file_size{FILE_SIZE_MAX, FILE_SIZE_MAX};
  ::setrlimit(RLIMIT_FSIZE, &file_size);
  if (!SANITIZED) {
    rlimit memory{MEMORY_MAX, MEMORY_MAX};
    ::setrlimit(RLIMIT_AS, &memory);
  }
}

// The harness's environment as execve takes it, with extra NAME=VALUE
// entries in place of those of the same name; a NAME alone removes it.
class Environment {
 public:
  // Entries with a value go in first, then whatever the harness has under other names. With extra
  // {"A=1", "B"} and an inherited A=0, B=2, C=3, the child gets A=1 and C=3: B is matched by name
  // but never added.
  explicit Environment(const std::vector<std::string>& extra) {
    auto name = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (const std::string& e : extra) {
      if (e.find('=') != std::string::npos) text_.push_back(e);
    }
    for (char** e = environ; *e != nullptr; ++e) {
      bool replaced = false;
      for (const std::string& x : extra) replaced = replaced || name(x) == name(*e);
      if (!replaced) text_.emplace_back(*e);
    }
    // Pointers are taken only after text_ has its final size, because growth would move the
    // strings and leave earlier pointers dangling. execve needs the closing null.
    pointers_.reserve(text_.size() + 1);
    for (std::string& e : text_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// Waits for the end of the child pid, for timeout_ms at most: a descriptor
// of the process that poll tells of its end, or where there is none, a
// look every millisecond. The wait status, or false.
bool reaped(pid_t pid, int& wstatus, int timeout_ms) {
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    const long long end = sign::now_ms() + timeout_ms;
    for (long long left; (left = end - sign::now_ms()) > 0;) {
      int r = ::poll(&p, 1, static_cast<int>(left));
      // An interrupted poll goes round again with the time that is left; any other result ends the
      // wait. After a timeout the waitpid below finds nothing to collect and returns 0, which
      // gives false.
      if (r != 0 && !(r < 0 && errno == EINTR)) break;
    }
    ::close(fd);
    return ::waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  return poll_until([&] { return ::waitpid(pid, &wstatus, WNOHANG) == pid; }, timeout_ms);
}

// The mask of a "Name:\t<hex>" line of a /proc status file, 0 when missing.
std::uint64_t mask_of(const std::string& status, const std::string& name) {
  // The leading newline makes the name match only at the start of a line. The 2 added below steps
  // over that newline and the colon, and strtoull itself skips the tab before the digits.
  std::string::size_type at = status.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 16);
}

}  // namespace

// Bytes already in got count: if an earlier read brought the needle along, this returns at once
// without reading. Callers that wait for a second occurrence must therefore remove the first. What
// follows the needle in the same read stays in got.
bool Child::read_fd_until(int fd, std::string& got, const std::string& needle, int timeout_ms) {
  const long long end = sign::now_ms() + timeout_ms;
  while (got.find(needle) == std::string::npos) {
    long long left = end - sign::now_ms();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return false;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return got.find(needle) != std::string::npos;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// There is no timeout here: it returns at the end of the pipe, when the last write end is closed,
// or on a read error. Text collected by read_until can be passed in as got to be continued.
std::string Child::drain(std::string got) const {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// Whatever is wanted from the pipe has to be read before this call, since it closes out. A child
// that outlasts the timeout is killed and then waited for without a bound, so no zombie remains.
// Clearing pid keeps the destructor from signalling a number the system may have given to another
// process.
std::string Child::wait(int timeout_ms) {
  int wstatus = 0;
  bool ended = reaped(pid, wstatus, timeout_ms);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
  }
  pid = -1;
  if (out >= 0) ::close(out);
  out = -1;
  return ended ? describe(wstatus) : "timed out";
}

Child::~Child() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (out >= 0) ::close(out);
}

void start(Child& c, const Folder& f, const ChildSetup& s) {
  c.out_file = f.root / "stdout";
  c.err_file = f.root / "stderr";
  int in_pipe[2], out_pipe[2] = {-1, -1};
  if (::pipe(in_pipe) != 0) throw std::runtime_error("no pipe");
  // Nobody reads the pipe yet, so a write beyond its capacity would block the harness forever.
  if (s.stdin_text.size() > std::size_t{4096}) {
    throw std::runtime_error("more than a pipe surely holds");
  }
  if (::write(in_pipe[1], s.stdin_text.data(), s.stdin_text.size()) !=
      static_cast<ssize_t>(s.stdin_text.size())) {
    throw std::runtime_error("the input was not written");
  }
  ::close(in_pipe[1]);
  ::signal(SIGPIPE, SIG_IGN);  // nor any other write of the harness's ends it
  if (s.out == Out::pipe && ::pipe(out_pipe) != 0) throw std::runtime_error("no pipe");
  if (s.out == Out::pipe && s.out_full) {
    // The filling write must not block, so the pipe is made non-blocking until a write fails for
    // lack of room. The flag belongs to the open pipe that the child will share, so it is cleared
    // again; otherwise the child's first write would fail instead of waiting.
    if (::fcntl(out_pipe[1], F_SETPIPE_SZ, 4096) <= 0) throw std::runtime_error("no small pipe");
    ::fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, '#');
    while (::write(out_pipe[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(out_pipe[1], F_SETFL, 0);
  }
  int out_fd = -1;
  if (s.out == Out::file) out_fd = ::open(c.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (s.out == Out::full) out_fd = ::open("/dev/full", O_WRONLY);
  if (s.out == Out::null) out_fd = ::open("/dev/null", O_WRONLY);
  if (s.out == Out::pipe) out_fd = out_pipe[1];
  int err_fd = ::open(c.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string dir = f.work.string();
  Environment env(s.env);
  // For pl0 the file name is empty, and args is then ignored as a whole by the loop below. For
  // pl0run the options come first and the file last.
  std::vector<std::string> args = s.pl0run_options;
  args.push_back(s.pl0run_file);
  const bool pl0run = !s.pl0run_file.empty();
  const char* program = pl0run ? PL0RUN : PROGRAM;
  std::vector<char*> argv{const_cast<char*>(program)};
  for (std::string& a : args) {
    if (pl0run) argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  c.pid = ::fork();
  if (c.pid < 0) throw std::runtime_error("no fork");
  if (c.pid == 0) {
    ::dup2(in_pipe[0], 0);
    if (out_fd >= 0) ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // The copies on 0 to 2 are in place, so the originals can go. A read end of its own output
    // pipe left open in the child would keep it from getting SIGPIPE when the harness closes its
    // end.
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (s.stdin_closed) ::close(0);
    if (s.out == Out::closed) ::close(1);
    if (s.err_closed) ::close(2);
    bound_child();
    // The test's limits come after the general ones, so they can tighten them for this child.
    for (const auto& [resource, value] : s.limits) {
      rlimit lim{value, value};
      ::setrlimit(resource, &lim);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program, argv.data(), env.envp());
    ::_exit(121);
  }
  ::close(in_pipe[0]);
  // The harness must give up its copy of the write end, or drain would never see the end of the
  // output.
  if (out_fd >= 0) ::close(out_fd);
  ::close(err_fd);
  c.out = out_pipe[0];
}

// Nothing reads while the child runs, so a pipe could fill up and stall it until the timeout; the
// default Out::pipe is therefore turned into a file. The setup is taken by value so that the
// caller's stays as it was.
Result run(const Folder& f, ChildSetup s) {
  if (s.out == Out::pipe) s.out = Out::file;
  Child c;
  start(c, f, s);
  Result r;
  r.status = c.wait();
  r.out = c.output();
  r.err = c.error();
  return r;
}

std::string listing_of(const std::string& source) {
  Folder f;
  write_file(f / "p.pl0", source);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  run(f, s);
  return read_file(f / "TAB.SYM");
}

Terminal::Terminal(const Folder& f, const std::vector<std::string>& extra_env,
                   std::vector<std::string> pl0run_args) {
  std::string dir = f.work.string();
  Environment env(extra_env);
  const char* program = pl0run_args.empty() ? PROGRAM : PL0RUN;
  std::vector<char*> argv{const_cast<char*>(program)};
  for (std::string& a : pl0run_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets the terminal as its standard input, output and error. When forkpty fails, pid
  // is -1 and neither branch runs, so a test has to look at pid before using the terminal.
  pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    bound_child();
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::execve(program, argv.data(), env.envp());
    ::_exit(121);
  }
}

void Terminal::type(const std::string& text) const {
  ssize_t w = ::write(master, text.data(), text.size());
  (void)w;
}

// Hands the pid to a temporary Child to reuse its wait, clearing it here so that only one of the
// two destructors could kill it. That Child has no output descriptor, so master stays open and can
// still be read afterwards.
std::string Terminal::wait(int timeout_ms) {
  Child c;
  c.pid = pid;
  pid = -1;
  return c.wait(timeout_ms);
}

Terminal::~Terminal() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (master >= 0) ::close(master);
}

// ready is asked before the clock, so it is tried at least once even with a timeout of 0, and once
// more after the last sleep.
bool poll_until(const std::function<bool()>& ready, int timeout_ms) {
  const long long end = sign::now_ms() + timeout_ms;
  for (;;) {
    if (ready()) return true;
    if (sign::now_ms() >= end) return false;
    ::poll(nullptr, 0, 1);
  }
}

bool wait_for_text(const fs::path& file, const std::string& needle, int timeout_ms) {
  return sign::wait_on(
      file.string(), IN_MODIFY | IN_CLOSE_WRITE,
      [&] { return read_file(file).find(needle) != std::string::npos; }, timeout_ms);
}

bool wait_for_file(const fs::path& file, int timeout_ms) {
  return sign::wait_for_file(file.string(), timeout_ms);
}

bool in_call(pid_t pid, long number, long first) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    // The state follows the name, which may hold blanks and parentheses.
    std::string stat = read_file(task.path() / "stat");
    // The last parenthesis ends the name even when the name contains some itself. S is the state
    // of an interruptible sleep; threads in other states are passed over.
    std::string::size_type name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.compare(name_end, 3, ") S") != 0) continue;
    std::istringstream call(read_file(task.path() / "syscall"));
    long got = -1;
    std::string arg;
    // The line holds the call's number in decimal, then its arguments in hexadecimal, so a first
    // argument of "0x3" compares equal to 3.
    call >> got >> arg;
    if (got == number && (first == -1 || std::strtol(arg.c_str(), nullptr, 16) == first)) {
      return true;
    }
  }
  return false;
}

Pending pending(pid_t pid, int sig) {
  // Signal n is bit n - 1 of the masks: for SIGINT, 2, the bit is 0x2.
  const std::uint64_t bit = std::uint64_t{1} << (sig - 1);
  const fs::path proc = "/proc/" + std::to_string(pid);
  const bool shared = (mask_of(read_file(proc / "status"), "ShdPnd") & bit) != 0;
  bool any = shared, taken_by_none = true;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
    std::string status = read_file(task.path() / "status");
    const bool own = (mask_of(status, "SigPnd") & bit) != 0;
    const bool blocked = (mask_of(status, "SigBlk") & bit) != 0;
    any = any || own;
    // A signal sent to the process can go to any thread, one sent to a thread only to that thread.
    // With two threads and a shared signal, one thread that does not block it is enough for
    // on_its_way; if both block it, the result is held.
    if ((shared || own) && !blocked) taken_by_none = false;
  }
  if (!any) return Pending::none;
  return taken_by_none ? Pending::held : Pending::on_its_way;
}

// A signal not yet sent also reads as none, so the call makes sense only after the kill. A process
// that has vanished from /proc gives none too, which ends the wait with true.
bool wait_until_arrived(pid_t pid, int sig) {
  return poll_until([&] { return pending(pid, sig) != Pending::on_its_way; });
}

}  // namespace pl0::process

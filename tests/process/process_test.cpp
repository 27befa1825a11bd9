// The real pl0 in a fresh folder, as its surroundings treat it: signals told
// apart from deaths by them through the wait status itself, a pseudo-terminal
// for the terminal cases, small limits, odd files and closed descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder of its own per test: work/ is the working directory of pl0,
// the rest is the harness's.
struct Folder {
  fs::path root, work;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "pl0-process.XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    work = root / "work";
    fs::create_directory(work);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path operator/(const std::string& name) const { return work / name; }
  // Files the program left beside the listing while writing it.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work)) {
      std::string name = e.path().filename().string();
      if (name.rfind(".TAB.SYM", 0) == 0) out.push_back(name);
    }
    return out;
  }
};

std::string describe(int wstatus) {
  if (WIFEXITED(wstatus)) return "exited " + std::to_string(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) return "killed by signal " + std::to_string(WTERMSIG(wstatus));
  return "stopped";
}

// The largest file a child may write: far more than any test reads.
constexpr rlim_t FILE_SIZE_MAX = rlim_t{64} << 20;
// The address space of a child: ten times what pl0 needs. AddressSanitizer
// reserves far more than any limit allows.
constexpr rlim_t MEMORY_MAX = rlim_t{1} << 30;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// In the child, before the exec: no child outlives the harness, and none
// writes more than a bounded file or takes more than a bounded memory,
// whatever the test asks of it.
void bound_child() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    pointers_.reserve(text_.size() + 1);
    for (std::string& e : text_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// The shim of race_shim.cpp, preloaded so that a race happens at the one
// moment that matters; AddressSanitizer need not come first for it.
std::vector<std::string> shim_env(const std::string& ask) {
  return {"LD_PRELOAD=" PL0_RACE_SHIM, ask, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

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
  // NAME=VALUE added to the environment the child inherits.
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
  bool read_until(std::string& got, const std::string& needle, int timeout_ms = 20000) const {
    return read_fd_until(out, got, needle, timeout_ms);
  }
  static bool read_fd_until(int fd, std::string& got, const std::string& needle, int timeout_ms) {
    for (int waited = 0; got.find(needle) == std::string::npos;) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) {
        if ((waited += 50) >= timeout_ms) return false;
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return got.find(needle) != std::string::npos;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads standard output to its end.
  std::string drain(std::string got = "") const {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Waits for the end; kills the child after the timeout.
  std::string wait(int timeout_ms = 20000) {
    int wstatus = 0;
    for (int waited = 0;; waited += 10) {
      pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
      if (r == pid) break;
      if (waited >= timeout_ms) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        pid = -1;
        return "timed out";
      }
      ::usleep(10000);
    }
    pid = -1;
    if (out >= 0) ::close(out);
    out = -1;
    return describe(wstatus);
  }
  std::string output() const { return read_file(out_file); }
  std::string error() const { return read_file(err_file); }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

// Starts pl0 in the folder. Everything the child does between fork and exec
// is prepared before the fork, its input too: it is in the pipe before the
// child can exit, so that no write of the harness meets a closed pipe.
void start(Child& c, const Folder& f, const ChildSetup& s) {
  c.out_file = f.root / "stdout";
  c.err_file = f.root / "stderr";
  int in_pipe[2], out_pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_LE(s.stdin_text.size(), std::size_t{4096}) << "more than a pipe surely holds";
  ASSERT_EQ(::write(in_pipe[1], s.stdin_text.data(), s.stdin_text.size()),
            static_cast<ssize_t>(s.stdin_text.size()));
  ::close(in_pipe[1]);
  ::signal(SIGPIPE, SIG_IGN);  // nor any other write of the harness's ends it
  if (s.out == Out::pipe) {
    ASSERT_EQ(::pipe(out_pipe), 0);
  }
  if (s.out == Out::pipe && s.out_full) {
    ASSERT_GT(::fcntl(out_pipe[1], F_SETPIPE_SZ, 4096), 0);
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
  ASSERT_GE(c.pid, 0);
  if (c.pid == 0) {
    ::dup2(in_pipe[0], 0);
    if (out_fd >= 0) ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (s.stdin_closed) ::close(0);
    if (s.out == Out::closed) ::close(1);
    if (s.err_closed) ::close(2);
    bound_child();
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
  if (out_fd >= 0) ::close(out_fd);
  ::close(err_fd);
  c.out = out_pipe[0];
}

// A whole run with its output in a file.
struct Result {
  std::string status, out, err;
};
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

// The listing of a source, from a plain run in a folder of its own.
std::string listing_of(const std::string& source) {
  Folder f;
  write_file(f / "p.pl0", source);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  run(f, s);
  return read_file(f / "TAB.SYM");
}

// Stores forever: only for output that a pipe bounds.
const std::string ENDLESS = "var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n";
// Stores 0 to 2000, then runs forever storing nothing: for output to a file,
// which would otherwise grow until the signal comes.
const std::string COUNT_THEN_SPIN =
    "var x;\nbegin x := 0; while x < 2000 do x := x + 1; while 1 = 1 do end.\n";
const std::string SMALL = "var x;\nx := 1.\n";

// The values after START PL/0 count 0, 1, 2, ... and end with a whole line.
void expect_counting(const std::string& out) {
  std::size_t start = out.find("START PL/0\n");
  ASSERT_NE(start, std::string::npos) << out.substr(0, 200);
  ASSERT_TRUE(ends_with(out, "\n")) << "the last line is cut";
  std::istringstream in(out.substr(start + 11));
  std::string line;
  int want = 0, lines = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line, std::to_string(want)) << "line " << lines;
    want = want == 32767 ? -32768 : want + 1;
    ++lines;
  }
  EXPECT_GT(lines, 100);
}

TEST(Signals, EachStopSignalWritesTheValuesAndExitsWithItsStatus) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (Out out : {Out::file, Out::pipe}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (out == Out::file ? " to a file" : " to a pipe"));
      Folder f;
      write_file(f / "loop.pl0", COUNT_THEN_SPIN);
      ChildSetup s;
      s.stdin_text = "loop.pl0\n";
      s.out = out;
      Child c;
      start(c, f, s);
      std::string got;
      if (out == Out::pipe) {
        ASSERT_TRUE(c.read_until(got, "\n500\n"));
      } else {
        for (int k = 0; k < 2000 && read_file(c.out_file).find("\n500\n") == std::string::npos;
             ++k) {
          ::usleep(10000);
        }
      }
      ::kill(c.pid, sig);
      if (out == Out::pipe) got = c.drain(got);
      EXPECT_EQ(c.wait(), "exited " + std::to_string(128 + sig));
      expect_counting(out == Out::pipe ? got : c.output());
      EXPECT_EQ(c.error(), "");
    }
  }
}

TEST(Signals, ASignalWhileAWriteWaitsLosesNoValue) {
  // Nobody reads: the values fill the pipe and the write waits. A SIGTERM
  // then ends the run once the write is done, with every value written and
  // nothing on standard error: the signal cuts the write short, and the
  // write goes on.
  Folder f;
  write_file(f / "loop.pl0", ENDLESS);
  ChildSetup s;
  s.stdin_text = "loop.pl0\n";
  Child c;
  start(c, f, s);
  std::string got;
  ASSERT_TRUE(c.read_until(got, "START PL/0\n"));
  ::usleep(200000);  // the output fills the pipe
  ::kill(c.pid, SIGTERM);
  ::usleep(200000);
  got = c.drain(got);
  EXPECT_EQ(c.wait(), "exited 143");
  expect_counting(got);
  EXPECT_EQ(c.error(), "");
}

// Whether a thread of pid waits in the system call number, with first
// argument first (any when -1).
bool in_call(pid_t pid, long number, long first = -1) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream call(read_file(task.path() / "syscall"));
    long got = -1;
    std::string arg;
    call >> got >> arg;
    if (got == number && (first == -1 || std::strtol(arg.c_str(), nullptr, 16) == first)) {
      return true;
    }
  }
  return false;
}

TEST(Signals, ASignalThatCutsAWriteShortIsNoWriteFailure) {
  // The prompt's write waits on a full pipe, nothing written yet, when the
  // signal comes: the write must go on once the pipe is read, and the
  // signal end the program with its status, no failed write told.
  Folder f;
  write_file(f / "p.pl0", SMALL);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  s.out_full = true;
  Child c;
  start(c, f, s);
  bool waits = false;
  for (int k = 0; k < 2000 && !(waits = in_call(c.pid, SYS_write, 1)); ++k) ::usleep(10000);
  if (!waits) GTEST_SKIP() << "cannot see the write in /proc";
  ::kill(c.pid, SIGTERM);
  ::usleep(100000);
  std::string got = c.drain();
  EXPECT_EQ(c.wait(), "exited 143");
  EXPECT_EQ(c.error(), "");
  const std::size_t start = got.find_first_not_of('#');
  ASSERT_NE(start, std::string::npos) << "nothing written after the pipe's own bytes";
  EXPECT_EQ(got.substr(start, PROMPT.size()), PROMPT);
}

TEST(Signals, ASecondSignalEndsARunStuckInAWrite) {
  Folder f;
  write_file(f / "loop.pl0", ENDLESS);
  ChildSetup s;
  s.stdin_text = "loop.pl0\n";
  Child c;
  start(c, f, s);
  std::string got;
  ASSERT_TRUE(c.read_until(got, "START PL/0\n"));
  ::usleep(200000);  // nobody reads: the output fills the pipe
  ::kill(c.pid, SIGTERM);
  ::usleep(200000);
  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(c.wait(), "exited 143");
  EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  EXPECT_EQ(c.error(), "");
}

TEST(Signals, DuringCompilationDecideTheStatusWhicheverWayItEnds) {
  // The echo of 200000 lines fills the pipe, which is not read until the
  // signal is sent, so the signal comes while the compiler runs.
  const std::string body = "var x;\nbegin x := 1" + repeat(";\n", 200000);
  struct Case {
    const char* what;
    std::string source, ending;
  } cases[] = {
      {"program incompleted", body, "program incompleted"},
      {"31st error", body + repeat("x = 1;\n", 31), "-13\n"},
      {"normal end", body + "end.\n", " END PL/0\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Folder f;
    write_file(f / "p.pl0", k.source);
    ChildSetup s;
    s.stdin_text = "p.pl0\n";
    Child c;
    start(c, f, s);
    std::string got;
    ASSERT_TRUE(c.read_until(got, "begin x := 1"));
    ::kill(c.pid, SIGINT);
    got = c.drain(got);
    EXPECT_EQ(c.wait(), "exited 130");
    if (k.ending == " END PL/0\n") {
      EXPECT_NE(got.find("no error in PL/0 program\nSTART PL/0\n"), std::string::npos);
    } else {
      EXPECT_TRUE(ends_with(got, k.ending)) << got.substr(got.size() - 100);
    }
  }
}

TEST(Signals, ABrokenPipeEndsQuietly) {
  Folder f;
  write_file(f / "loop.pl0", ENDLESS);
  ChildSetup s;
  s.stdin_text = "loop.pl0\n";
  Child c;
  start(c, f, s);
  std::string got;
  ASSERT_TRUE(c.read_until(got, "\n3\n"));
  ::close(c.out);
  c.out = -1;
  EXPECT_EQ(c.wait(), "exited 141");
  EXPECT_EQ(c.error(), "");
}

// pl0 on a pseudo-terminal: the master side is the harness's.
struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string seen;
  // pl0, or pl0run with these arguments.
  explicit Terminal(const Folder& f, const std::vector<std::string>& extra_env = {},
                    std::vector<std::string> pl0run_args = {}) {
    std::string dir = f.work.string();
    Environment env(extra_env);
    const char* program = pl0run_args.empty() ? PROGRAM : PL0RUN;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : pl0run_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      bound_child();
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      ::execve(program, argv.data(), env.envp());
      ::_exit(121);
    }
  }
  bool see(const std::string& needle) { return Child::read_fd_until(master, seen, needle, 20000); }
  void type(const std::string& text) const {
    ssize_t w = ::write(master, text.data(), text.size());
    (void)w;
  }
  std::string wait(int timeout_ms = 20000) {
    Child c;
    c.pid = pid;
    pid = -1;
    std::string st = c.wait(timeout_ms);
    return st;
  }
  ~Terminal() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

TEST(Terminal, CtrlCAtThePromptEndsTheProgram) {
  // Also when it comes after the prompt is written and before the read of
  // the name begins: the read must not wait for a line then.
  for (bool before_the_read : {false, true}) {
    SCOPED_TRACE(before_the_read ? "Ctrl-C before the read" : "Ctrl-C during the read");
    Folder f;
    Terminal t(f,
               before_the_read ? shim_env("PL0_SHIM_SLOW_READ=500") : std::vector<std::string>{});
    if (t.pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(t.see(PROMPT));
    t.type("\x03");
    EXPECT_EQ(t.wait(), "exited 130");
    EXPECT_FALSE(fs::exists(f / "TAB.SYM"));
  }
}

TEST(Terminal, Pl0runColoursItsMessagesUnlessNoColorIsSet) {
  // On a terminal, colour unless NO_COLOR is set to something; --color
  // decides against it either way.
  struct Case {
    const char* what;
    std::vector<std::string> env, args;
    bool colour;
  } cases[] = {
      {"NO_COLOR not set", {"NO_COLOR"}, {"w.pl0"}, true},
      {"NO_COLOR empty", {"NO_COLOR="}, {"w.pl0"}, true},
      {"NO_COLOR set", {"NO_COLOR=1"}, {"w.pl0"}, false},
      {"NO_COLOR set, --color=always", {"NO_COLOR=1"}, {"--color=always", "w.pl0"}, true},
      {"--color=never", {"NO_COLOR"}, {"--color=never", "w.pl0"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Folder f;
    write_file(f / "w.pl0", "var x, x;\nbegin x := 1 end.\n");  // a warning
    Terminal t(f, k.env, k.args);
    if (t.pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(t.see(" END PL/0"));  // the warning came before the run
    EXPECT_EQ(t.wait(), "exited 0");
    EXPECT_EQ(t.seen.find("\x1b[") != std::string::npos, k.colour) << t.seen;
  }
}

TEST(Terminal, Pl0runEndsTheTranscriptsLastLineBeforeItsOwn) {
  // The transcript's last line has no line end; on one terminal, the
  // messages after it start on a line of their own.
  Folder f;
  write_file(f / "e.pl0", "var x;\nbegin x = 1 end.\n");
  Terminal t(f, {"NO_COLOR=1"}, {"-n", "e.pl0"});
  if (t.pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(t.see("2 errors\r\n")) << t.seen;
  EXPECT_EQ(t.wait(), "exited 4");
  EXPECT_NE(t.seen.find("  2 error(s) in PL/0 program\r\n2 errors\r\n"), std::string::npos)
      << t.seen;
}

TEST(Terminal, EachLineIsWrittenAsItEnds) {
  // The source comes through a FIFO, a line at a time: each echo must be on
  // the terminal while the program waits for the next line.
  Folder f;
  ASSERT_EQ(::mkfifo((f / "p.pl0").c_str(), 0644), 0);
  int src = ::open((f / "p.pl0").c_str(), O_RDWR);  // a writer from the start
  ASSERT_GE(src, 0);
  Terminal t(f);
  if (t.pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(t.see(PROMPT));
  t.type("p.pl0\n");
  const char* lines[] = {"var x;\n", "begin x := 7;\n", "while 1 = 1 do\n", "end.\n"};
  for (const char* line : lines) {
    ASSERT_EQ(::write(src, line, std::strlen(line)), static_cast<ssize_t>(std::strlen(line)));
    std::string echo = "       " + std::string(line, std::strlen(line) - 1) + "\r\n";
    ASSERT_TRUE(t.see(echo)) << "not on the terminal: " << echo << "\nseen: " << t.seen;
  }
  ::close(src);
  // The value is on the terminal while the endless loop runs.
  ASSERT_TRUE(t.see("START PL/0\r\n7\r\n"));
  t.type("\x03");
  EXPECT_EQ(t.wait(), "exited 130");
}

TEST(Limits, TheNestingLimitHoldsExactlyOnASmallStack) {
  struct Case {
    const char* what;
    int status;
    std::string source;
  } cases[] = {
      {"5000 parentheses", 0,
       "var x;\nx := " + repeat("(\n", 5000) + "1" + repeat(")\n", 5000) + ".\n"},
      {"5001 parentheses", 1,
       "var x;\nx := " + repeat("(\n", 5001) + "1" + repeat(")\n", 5001) + ".\n"},
      {"5000 begins", 0,
       "var x;\n" + repeat("begin\n", 5000) + "x := 1\n" + repeat("end\n", 5000) + ".\n"},
      {"5001 begins", 1,
       "var x;\n" + repeat("begin\n", 5001) + "x := 1\n" + repeat("end\n", 5001) + ".\n"},
      {"2500 begins around 2500 parentheses", 0,
       "var x;\n" + repeat("begin\n", 2500) + "x := " + repeat("(\n", 2500) + "1" +
           repeat(")\n", 2500) + repeat("end\n", 2500) + ".\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Folder f;
    write_file(f / "p.pl0", k.source);
    ChildSetup s;
    s.stdin_text = "p.pl0\n";
    s.limits = {{RLIMIT_STACK, 256 * 1024}};
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited " + std::to_string(k.status));
    EXPECT_TRUE(ends_with(r.out, k.status == 0
                                     ? "START PL/0\n1\n END PL/0\n"
                                     : "\nprogram nested too deeply (more than 5000 levels)\n"))
        << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Limits, AFileSizeLimitIsAWriteFailure) {
  Folder f;
  write_file(f / "p.pl0", SMALL);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  s.limits = {{RLIMIT_FSIZE, 100}};  // the listing has 263 bytes
  Child c;
  start(c, f, s);
  std::string got = c.drain();
  EXPECT_EQ(c.wait(), "exited 3");
  EXPECT_EQ(c.error(), "pl0: cannot write TAB.SYM: File too large\n");
  EXPECT_TRUE(ends_with(got, "START PL/0\n1\n END PL/0\n")) << got;
  EXPECT_EQ(read_file(f / "TAB.SYM"), "");
  EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
}

TEST(Limits, OutOfMemoryIsAMessageAndAStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here allows";
#endif
  // From too little to start at all up to plenty; a deep program, so that
  // the stack is used too.
  Folder f;
  write_file(f / "p.pl0",
             "var x;\nx := " + repeat("(\n", 5000) + "1" + repeat(")\n", 5000) + ".\n");
  int messages = 0;
  std::string last;
  for (rlim_t kb = 1024; kb <= rlim_t{48} * 1024; kb += 256) {
    SCOPED_TRACE(std::to_string(kb) + " KB of address space");
    ChildSetup s;
    s.stdin_text = "p.pl0\n";
    s.limits = {{RLIMIT_AS, kb * 1024}};
    Result r = run(f, s);
    last = r.status;
    if (r.status == "exited 71") {
      ++messages;
      EXPECT_TRUE(ends_with(r.out, "out of memory\n")) << r.out.substr(0, 300);
    } else if (r.status == "exited 127") {
      EXPECT_NE(r.err.find("error while loading shared libraries"), std::string::npos) << r.err;
    } else {
      ASSERT_EQ(r.status, "exited 0") << r.err;
      EXPECT_TRUE(ends_with(r.out, "START PL/0\n1\n END PL/0\n"));
    }
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  }
  EXPECT_GT(messages, 0);
  EXPECT_EQ(last, "exited 0");
}

TEST(Files, AListingOfTwoRunsInOneFolderIsAlwaysOneOfThemWhole) {
  // The listing of a is longer than that of b, so a mix would show.
  const std::string a = "var x, y, z;\nbegin x := 1; y := 2; z := 3 end.\n";
  const std::string b = "var x;\nx := 1.\n";
  const std::string la = listing_of(a), lb = listing_of(b);
  ASSERT_GT(la.size(), lb.size());
  Folder f;
  write_file(f / "a.pl0", a);
  write_file(f / "b.pl0", b);
  for (int round = 0; round < 200; ++round) {
    Child ca, cb;
    ChildSetup sa, sb;
    sa.stdin_text = "a.pl0\n";
    sb.stdin_text = "b.pl0\n";
    sa.out = sb.out = Out::null;  // the console does not matter here
    start(ca, f, sa);
    start(cb, f, sb);
    ca.wait();
    cb.wait();
    std::string got = read_file(f / "TAB.SYM");
    ASSERT_TRUE(got == la || got == lb) << "round " << round << ":\n" << got;
  }
  EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
}

TEST(Files, ALinkNamedTabSymIsReplacedNeverFollowed) {
  struct Case {
    const char* what;
    const char* target;
  } cases[] = {
      {"link to a file outside", "../outside/precious"},
      {"dangling link", "../outside/new"},
      {"link to a folder", "../outside"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Folder f;
    fs::create_directory(f.root / "outside");
    write_file(f.root / "outside" / "precious", "keep me\n");
    write_file(f / "p.pl0", SMALL);
    fs::create_symlink(k.target, f / "TAB.SYM");
    ChildSetup s;
    s.stdin_text = "p.pl0\n";
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited 0");
    EXPECT_FALSE(fs::is_symlink(f / "TAB.SYM"));
    EXPECT_EQ(read_file(f / "TAB.SYM"), listing_of(SMALL));
    EXPECT_EQ(read_file(f.root / "outside" / "precious"), "keep me\n");
    EXPECT_FALSE(fs::exists(f.root / "outside" / "new"));
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  }
}

TEST(Files, AFifoOrSocketNeverBlocks) {
  struct Case {
    const char* what;
    const char* fifo;  // the name made a FIFO, or null
    std::string name, out;
    int status;
    bool socket;  // TAB.SYM made a socket
  } cases[] = {
      {"listing FIFO without a reader", "TAB.SYM", "p.pl0", PROMPT + NO_LISTING, 255, false},
      {"listing socket", nullptr, "p.pl0", PROMPT + NO_LISTING, 255, true},
      {"source FIFO without a writer", "q.pl0", "q.pl0",
       PROMPT + "\nCHYBA! Nepodarilo se otevrit soubor se zdrojovym textem [q.pl0]...\n", 255,
       false},
      {"/dev/null as the source", nullptr, "/dev/null", PROMPT + "       \nprogram incompleted", 2,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Folder f;
    write_file(f / "p.pl0", SMALL);
    if (k.fifo != nullptr) {
      ASSERT_EQ(::mkfifo((f / k.fifo).c_str(), 0644), 0);
    }
    int sock = -1;
    if (k.socket) {
      sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string path = (f / "TAB.SYM").string();
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ChildSetup s;
    s.stdin_text = k.name + "\n";
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited " + std::to_string(k.status));
    EXPECT_EQ(r.out, k.out);
    if (sock >= 0) ::close(sock);
  }
}

TEST(Files, AListingFifoWithAReaderGetsTheListing) {
  Folder f;
  write_file(f / "p.pl0", SMALL);
  ASSERT_EQ(::mkfifo((f / "TAB.SYM").c_str(), 0644), 0);
  int reader = ::open((f / "TAB.SYM").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  Result r = run(f, s);
  EXPECT_EQ(r.status, "exited 0");
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(got, listing_of(SMALL));
}

TEST(Races, ALinkSwappedInAfterTheCheckIsNeverFollowedToAFifo) {
  // TAB.SYM is a plain file when it is checked, and a link to a FIFO that
  // someone reads when it is opened: the open must not follow the link.
  Folder f;
  fs::create_directory(f.root / "outside");
  fs::path fifo = f.root / "outside" / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink(fifo, f.root / "link");
  write_file(f / "TAB.SYM", "old\n");
  write_file(f / "p.pl0", SMALL);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  s.env = shim_env("PL0_SHIM_SWAP=" + (f.root / "link").string());
  Result r = run(f, s);
  ASSERT_TRUE(fs::is_symlink(f / "TAB.SYM")) << "the link was not swapped in";
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) {
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(reader);
  EXPECT_EQ(got, "") << "the listing went through the link";
  EXPECT_EQ(r.status, "exited 255");
  EXPECT_EQ(r.out, PROMPT + NO_LISTING);
  EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
}

TEST(Races, TwoSignalsWhileTheListingIsRenamedLeaveNoFileBeside) {
  // The first rename of a new listing onto TAB.SYM waits until both
  // SIGTERMs are sent: the second must not end the program before the file
  // beside the listing has its name.
  for (bool with_pl0run : {false, true}) {
    SCOPED_TRACE(with_pl0run ? "pl0run" : "pl0");
    Folder f;
    write_file(f / "p.pl0", SMALL);
    fs::path sign = f.root / "rename";
    ChildSetup s;
    if (with_pl0run) {
      s.pl0run_file = "p.pl0";
    } else {
      s.stdin_text = "p.pl0\n";
    }
    s.out = Out::file;
    s.env = shim_env("PL0_SHIM_HOLD_RENAME=" + sign.string());
    Child c;
    start(c, f, s);
    fs::path wait = sign.string() + ".wait";
    for (int k = 0; k < 2000 && !fs::exists(wait); ++k) ::usleep(10000);
    ASSERT_TRUE(fs::exists(wait)) << "the rename was not reached";
    ASSERT_EQ(f.leftovers().size(), 1u) << "no file beside the listing";
    ::kill(c.pid, SIGTERM);
    ::usleep(200000);  // the first is taken before the second comes
    ::kill(c.pid, SIGTERM);
    ::usleep(200000);
    write_file(sign.string() + ".go", "");
    EXPECT_EQ(c.wait(), "exited 143");
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
    std::string listing = read_file(f / "TAB.SYM");
    EXPECT_TRUE(listing.empty() || listing == listing_of(SMALL)) << listing;
    EXPECT_EQ(c.error(), "");
  }
}

TEST(Files, ATraceFifoWhoseReaderWentAwayIsAWriteFailure) {
  // Unlike standard output, whose reader going away ends the run quietly,
  // a trace that cannot be written is told, with status 3.
  Folder f;
  write_file(f / "loop.pl0", COUNT_THEN_SPIN);
  ASSERT_EQ(::mkfifo((f / "trace").c_str(), 0644), 0);
  ChildSetup s;
  s.pl0run_file = "loop.pl0";
  s.pl0run_options = {"--quiet", "--trace=trace", "--max-steps=1000000"};
  s.out = Out::null;
  Child c;
  start(c, f, s);
  int reader = ::open((f / "trace").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string head;
  EXPECT_TRUE(Child::read_fd_until(reader, head, "\n", 20000)) << "no trace came";
  ::close(reader);  // the pipe holds more than is ever read
  EXPECT_EQ(c.wait(), "exited 3");
  EXPECT_EQ(c.error(), "pl0run: cannot write trace: Broken pipe\n");
}

TEST(Files, ASignalWhileATraceFifoWaitsForItsReaderStopsPl0run) {
  // The trace is opened as named: a FIFO without a reader waits there, and
  // Ctrl-C ends that wait with the signal's status, as anywhere else.
  Folder f;
  write_file(f / "p.pl0", SMALL);
  ASSERT_EQ(::mkfifo((f / "trace").c_str(), 0644), 0);
  ChildSetup s;
  s.pl0run_file = "p.pl0";
  s.pl0run_options = {"--trace=trace"};
  Child c;
  start(c, f, s);
  int seen = 0;  // three looks in a row: the open waits, it does not just pass
  for (int k = 0; k < 2000 && seen < 3; ++k) {
    seen = in_call(c.pid, SYS_openat) ? seen + 1 : 0;
    ::usleep(10000);
  }
  if (seen < 3) GTEST_SKIP() << "cannot see the open in /proc";
  ::kill(c.pid, SIGINT);
  EXPECT_EQ(c.wait(), "exited 130");
  EXPECT_EQ(c.error(), "");
}

TEST(Files, AListingFifoOfOnePageIsWrittenWholeAsItIsRead) {
  // The listing is longer than the FIFO holds: the writes must wait for
  // the reader, not fail.
  std::string source = "var x;\nbegin\n";
  for (int k = 0; k < 45; ++k) source += "x := x + 1;\n";
  source += "x := 0\nend.\n";
  const std::string want = listing_of(source);
  ASSERT_GT(want.size(), 4096u);
  Folder f;
  write_file(f / "p.pl0", source);
  ASSERT_EQ(::mkfifo((f / "TAB.SYM").c_str(), 0644), 0);
  int reader = ::open((f / "TAB.SYM").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  s.out = Out::null;
  Child c;
  start(c, f, s);
  // Read a little at a time until the child has ended and the FIFO is
  // empty.
  std::string got;
  int wstatus = 0;
  bool ended = false;
  for (int k = 0; k < 4000; ++k) {
    char buf[512];
    ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    if (!ended) ended = ::waitpid(c.pid, &wstatus, WNOHANG) == c.pid;
    if (ended && n <= 0) break;
    ::usleep(2000);
  }
  ::close(reader);
  ASSERT_TRUE(ended);
  c.pid = -1;
  EXPECT_EQ(describe(wstatus), "exited 0");
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the listing differs";
}

TEST(Descriptors, AClosedStandardErrorNeverBecomesTheListing) {
  // Standard output fails during the run, once the listing is written: the
  // report about it must go nowhere rather than into the listing, a plain
  // file or a FIFO that is written in place.
  const std::string source = "var x;\nbegin x := 0; while x < 2000 do x := x + 1 end.\n";
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "plain file");
    Folder f;
    write_file(f / "p.pl0", source);
    int reader = -1;
    if (fifo) {
      ASSERT_EQ(::mkfifo((f / "TAB.SYM").c_str(), 0644), 0);
      reader = ::open((f / "TAB.SYM").c_str(), O_RDONLY | O_NONBLOCK);
    }
    ChildSetup s;
    s.stdin_text = "p.pl0\n";
    s.out = Out::file;
    s.err_closed = true;
    s.limits = {{RLIMIT_FSIZE, 4096}};  // the output has 10 KB, the listing 0.5 KB
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited 3");
    std::string got;
    if (fifo) {
      char buf[65536];
      for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<std::size_t>(n));
      }
      ::close(reader);
    } else {
      got = read_file(f / "TAB.SYM");
    }
    EXPECT_EQ(got, listing_of(source));
  }
}

TEST(Descriptors, ClosedStandardInputOrOutput) {
  Folder f;
  write_file(f / "p.pl0", SMALL);
  ChildSetup s;
  s.stdin_closed = true;
  Result r = run(f, s);
  EXPECT_EQ(r.status, "exited 255");
  EXPECT_EQ(r.out, PROMPT + "\nno file name given\n");
  EXPECT_FALSE(fs::exists(f / "TAB.SYM"));

  s = ChildSetup{};
  s.stdin_text = "p.pl0\n";
  s.out = Out::closed;
  r = run(f, s);
  EXPECT_EQ(r.status, "exited 3");
  EXPECT_EQ(r.err, "pl0: cannot write standard output: Bad file descriptor\n");
  EXPECT_FALSE(fs::exists(f / "TAB.SYM"));  // the prompt could not be written
}

}  // namespace

// pl0run shares pl0's way with the process: the run on a stack of its own,
// the stop signals, a file-size limit.
TEST(Pl0run, OutOfMemoryIsToldOnStandardError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here allows";
#endif
  Folder f;
  write_file(f / "p.pl0",
             "var x;\nx := " + repeat("(\n", 5000) + "1" + repeat(")\n", 5000) + ".\n");
  int messages = 0;
  for (rlim_t kb = 1024; kb <= rlim_t{48} * 1024; kb += 512) {
    SCOPED_TRACE(std::to_string(kb) + " KB of address space");
    ChildSetup s;
    s.pl0run_file = "p.pl0";
    s.limits = {{RLIMIT_AS, kb * 1024}};
    Result r = run(f, s);
    if (r.status != "exited 71") continue;
    ++messages;
    // "pl0run: out of memory" before the run has a thread, FILE named when
    // it has no state yet, else the message placed in FILE like every stop's
    EXPECT_TRUE(r.err == "pl0run: out of memory\n" ||
                r.err == "pl0run: p.pl0: error: out of memory\n" ||
                r.err.rfind("p.pl0: error: out of memory\n", 0) == 0)
        << r.err;
  }
  EXPECT_GT(messages, 0);
}

TEST(Pl0run, SharesTheProcessHandlingOfPl0) {
  {
    SCOPED_TRACE("SIGHUP");
    Folder f;
    write_file(f / "loop.pl0", COUNT_THEN_SPIN);
    ChildSetup s;
    s.pl0run_file = "loop.pl0";
    s.out = Out::file;
    Child c;
    start(c, f, s);
    for (int k = 0; k < 2000 && read_file(c.out_file).find("\n500\n") == std::string::npos; ++k) {
      ::usleep(10000);
    }
    ::kill(c.pid, SIGHUP);
    EXPECT_EQ(c.wait(), "exited " + std::to_string(128 + SIGHUP));
    expect_counting(c.output());
  }
  {
    SCOPED_TRACE("5000 parentheses on a small stack");
    Folder f;
    write_file(f / "p.pl0",
               "var x;\nx := " + repeat("(\n", 5000) + "1" + repeat(")\n", 5000) + ".\n");
    ChildSetup s;
    s.pl0run_file = "p.pl0";
    s.limits = {{RLIMIT_STACK, 256 * 1024}};
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited 0");
    EXPECT_TRUE(ends_with(r.out, "START PL/0\n1\n END PL/0\n"));
  }
}

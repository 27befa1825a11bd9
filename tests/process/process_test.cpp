// The real pl0 in a fresh folder, as its surroundings treat it: signals told
// apart from deaths by them through the wait status itself, a pseudo-terminal
// for the terminal cases, small limits, odd files and closed descriptors. The
// children and every wait for them are harness.h's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/process/harness.h"

namespace {

using namespace pl0::process;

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
        ASSERT_TRUE(wait_for_text(c.out_file, "\n500\n"));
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
  if (!poll_until([&] { return in_call(c.pid, SYS_write, 1); })) {
    GTEST_SKIP() << "cannot see the write in /proc";
  }
  ::kill(c.pid, SIGTERM);
  ASSERT_TRUE(wait_until_arrived(c.pid, SIGTERM));  // while the write still waits
  got = c.drain(got);
  EXPECT_EQ(c.wait(), "exited 143");
  expect_counting(got);
  EXPECT_EQ(c.error(), "");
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
  if (!poll_until([&] { return in_call(c.pid, SYS_write, 1); })) {
    GTEST_SKIP() << "cannot see the write in /proc";
  }
  ::kill(c.pid, SIGTERM);
  ASSERT_TRUE(wait_until_arrived(c.pid, SIGTERM));  // while the write still waits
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
  // Nobody reads: the output fills the pipe and the write waits.
  if (!poll_until([&] { return in_call(c.pid, SYS_write, 1); })) {
    GTEST_SKIP() << "cannot see the write in /proc";
  }
  ::kill(c.pid, SIGTERM);
  ASSERT_TRUE(wait_until_arrived(c.pid, SIGTERM));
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

TEST(Terminal, CtrlCAtThePromptEndsTheProgram) {
  // Also when it comes after the prompt is written and before the read of
  // the name begins: the read must not wait for a line then. The shim holds
  // the first look at standard input until the Ctrl-C has come and waits,
  // held by every thread of the program.
  for (bool before_the_read : {false, true}) {
    SCOPED_TRACE(before_the_read ? "Ctrl-C before the read" : "Ctrl-C during the read");
    Folder f;
    const std::string sign = (f.root / "read").string();
    Terminal t(
        f, before_the_read ? shim_env("PL0_SHIM_HOLD_READ=" + sign) : std::vector<std::string>{});
    if (t.pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(t.see(PROMPT));
    if (before_the_read) {
      ASSERT_TRUE(wait_for_file(sign + ".wait")) << "the read was not reached";
    }
    t.type("\x03");
    if (before_the_read) {
      ASSERT_TRUE(poll_until([&] { return pending(t.pid, SIGINT) == Pending::held; }))
          << "the Ctrl-C did not come before the read";
      write_file(sign + ".go", "");
    }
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
    ASSERT_TRUE(wait_for_file(sign.string() + ".wait")) << "the rename was not reached";
    ASSERT_EQ(f.leftovers().size(), 1u) << "no file beside the listing";
    ::kill(c.pid, SIGTERM);
    ASSERT_TRUE(wait_until_arrived(c.pid, SIGTERM));  // the first is taken before the second comes
    ::kill(c.pid, SIGTERM);
    ASSERT_TRUE(wait_until_arrived(c.pid, SIGTERM));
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
  // A thread asleep in the open: it waits, it does not just pass.
  if (!poll_until([&] { return in_call(c.pid, SYS_openat); })) {
    GTEST_SKIP() << "cannot see the open in /proc";
  }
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
  const int size = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(size, 0);
  ChildSetup s;
  s.stdin_text = "p.pl0\n";
  s.out = Out::null;
  Child c;
  start(c, f, s);
  // Nothing is read until the FIFO is full and the write waits for the
  // reader; then a little at a time, as each part comes, to the end.
  auto held = [&] {
    int n = 0;
    return (::ioctl(reader, FIONREAD, &n) == 0 && n == size) || in_call(c.pid, SYS_write);
  };
  ASSERT_TRUE(poll_until(held)) << "the FIFO was never full";
  std::string got;
  for (;;) {
    char buf[512];
    ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    if (n == 0) break;  // the writer is gone and the FIFO empty
    if (n < 0) {
      pollfd p{reader, POLLIN, 0};
      ASSERT_GT(::poll(&p, 1, WAIT_MS), 0) << "the rest of the listing never came";
    }
  }
  ::close(reader);
  EXPECT_EQ(c.wait(), "exited 0");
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

// Memory that runs out once the run has begun, before its first
// instruction (the fast loops make their code then), is told through the
// session like every stop: the message in FILE's name, and the summary.
TEST(Pl0run, OutOfMemoryWhileRunningIsToldInTheFilesName) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's operator new does not take the preloaded malloc";
#endif
  Folder f;
  write_file(f / "p.pl0", "var x;\nbegin\n  x := 1\nend.\n");
  for (const char* engine : {"--engine=fast", "--engine=native"}) {
    SCOPED_TRACE(engine);
    ChildSetup s;
    s.pl0run_file = "p.pl0";
    s.pl0run_options = {engine};
    s.env = shim_env("PL0_SHIM_NO_MEMORY_AFTER=START PL/0");
    Result r = run(f, s);
    EXPECT_EQ(r.status, "exited 71");
    EXPECT_TRUE(ends_with(r.out, "\nno error in PL/0 program\nSTART PL/0\nout of memory\n"))
        << r.out;
    EXPECT_EQ(r.err, "p.pl0: error: out of memory\n1 error\n");
  }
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
    ASSERT_TRUE(wait_for_text(c.out_file, "\n500\n"));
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

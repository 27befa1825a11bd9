// tests/process/wait_status.cpp: runs a program and tells how it ended,
// which a shell cannot: there "exited 143" and "killed by SIGTERM" are both
// $? = 143.
//   pl0_wait_status STATUS_FILE PROGRAM [ARG]...
// PROGRAM runs with the descriptors, limits and signal dispositions the
// wrapper was given. STATUS_FILE gets PROGRAM's pid on its first line at
// once, for the signals of the test, and "exited N" or "killed by signal N"
// on its second when PROGRAM has ended, or "timed out" when it was killed
// after running for a minute. The wrapper then exits 0; it exits 125 when
// it could not start PROGRAM or write STATUS_FILE.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr unsigned TIME_LIMIT_S = 60;  // no test waits nearly as long

volatile std::sig_atomic_t child = 0, timed_out = 0;

extern "C" void on_alarm(int) {
  timed_out = 1;
  ::kill(child, SIGKILL);
}

bool write_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: pl0_wait_status STATUS_FILE PROGRAM [ARG]...\n", stderr);
    return 125;
  }
  int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 125;
  pid_t pid = ::fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  if (!write_line(fd, std::to_string(pid))) return 125;
  child = pid;
  struct sigaction sa {};
  sa.sa_handler = on_alarm;
  ::sigaction(SIGALRM, &sa, nullptr);
  ::alarm(TIME_LIMIT_S);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return 125;
  }
  std::string how = timed_out != 0       ? std::string("timed out")
                    : WIFEXITED(wstatus) ? "exited " + std::to_string(WEXITSTATUS(wstatus))
                                         : "killed by signal " + std::to_string(WTERMSIG(wstatus));
  if (!write_line(fd, how) || ::close(fd) != 0) return 125;
  return 0;
}

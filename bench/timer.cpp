// bench/timer: runs one or more commands several times each, with standard
// input and output taken from and sent to files, interleaved: after one
// warm-up run of each, every round runs each command once, starting with a
// different one each round, so that a slow spell of the machine falls on all
// of them alike. For each command, in order, it prints one line: the median
// and the fastest wall time in seconds, the median process time (user +
// system) and the largest peak memory in kilobytes.
//   timer RUNS STDIN_FILE STDOUT_FILE COMMAND [ARGS...] [:: STDIN_FILE STDOUT_FILE COMMAND
//   [ARGS...]]...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Sample {
  double wall, cpu;
  long rss_kb;
};

Sample run_once(char** argv, const char* in, const char* out) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fi = open(in, O_RDONLY);
    int fo = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0) _exit(127);
    dup2(fi, 0);
    dup2(fo, 1);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "timer: %s did not exit normally\n", argv[0]);
    std::exit(1);
  }
  double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return {std::chrono::duration<double>(end - start).count(), cpu, ru.ru_maxrss};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

struct Command {
  const char* in;
  const char* out;
  char** argv;  // null-terminated
  std::vector<double> wall, cpu;
  long rss = 0;
};

int main(int argc, char** argv) {
  std::vector<Command> commands;
  for (int k = 2; k < argc;) {
    int end = k;
    while (end < argc && std::strcmp(argv[end], "::") != 0) ++end;
    if (end - k < 3) break;
    argv[end < argc ? end : argc] = nullptr;  // argv[argc] is null already
    commands.push_back({argv[k], argv[k + 1], argv + k + 2, {}, {}, 0});
    k = end + 1;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  if (commands.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: timer RUNS STDIN_FILE STDOUT_FILE COMMAND [ARGS...] "
                 "[:: STDIN_FILE STDOUT_FILE COMMAND [ARGS...]]...\n");
    return 2;
  }
  const std::size_t n = commands.size();
  for (Command& c : commands) run_once(c.argv, c.in, c.out);  // warm-up
  for (int r = 0; r < runs; ++r) {
    for (std::size_t j = 0; j < n; ++j) {
      Command& c = commands[(j + static_cast<std::size_t>(r)) % n];
      Sample s = run_once(c.argv, c.in, c.out);
      c.wall.push_back(s.wall);
      c.cpu.push_back(s.cpu);
      c.rss = std::max(c.rss, s.rss_kb);
    }
  }
  for (const Command& c : commands) {
    std::printf("%.4f %.4f %.5f %ld\n", median(c.wall),
                *std::min_element(c.wall.begin(), c.wall.end()), median(c.cpu), c.rss);
  }
  return 0;
}

// bench/timer: runs a command several times with standard input and output
// taken from and sent to files, and prints the median and the fastest wall
// time in seconds, the median process time (user + system) and the largest
// peak memory in kilobytes.
//   timer RUNS STDIN_FILE STDOUT_FILE COMMAND [ARGS...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: timer RUNS STDIN_FILE STDOUT_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  run_once(argv + 4, argv[2], argv[3]);  // warm-up
  std::vector<double> wall, cpu;
  long rss = 0;
  for (int k = 0; k < runs; ++k) {
    Sample s = run_once(argv + 4, argv[2], argv[3]);
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
    rss = std::max(rss, s.rss_kb);
  }
  std::printf("%.4f %.4f %.5f %ld\n", median(wall), *std::min_element(wall.begin(), wall.end()),
              median(cpu), rss);
  return 0;
}

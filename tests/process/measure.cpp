// tests/process/measure.cpp: runs the test suite and tells what it took of
// the machine, so that a test that grows a file or its memory shows.
//   pl0_measure LIMIT_MB COMMAND [ARG]...
// COMMAND runs with TMPDIR set to a fresh folder of its own (every test
// makes its folders there) and as the child of a subreaper, so that no
// process it starts escapes the count. Every 100 ms the resident memory of
// COMMAND and all its descendants (and of this program) is added up, and
// the disk space taken in that folder, until COMMAND and every orphan it
// leaves have ended (30 s at most after COMMAND). At the end one line tells the peaks, the largest
// single process and what was left in the folder, which is then removed.
// Exits with COMMAND's status, or 1 when a peak went over LIMIT_MB.
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long long MB = 1024LL * 1024;

// The bytes taken on disk under the folder open as dir_fd; closes it.
// Entries that vanish meanwhile count for nothing.
long long disk_use(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  long long total = 0;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    total += static_cast<long long>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += disk_use(sub);
    }
  }
  ::closedir(dir);
  return total;
}

long long disk_use(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : disk_use(fd);
}

// The resident memory of root and every process below it, in bytes.
long long tree_memory(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, long long> resident;
  static const long page = ::sysconf(_SC_PAGESIZE);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::atoi(name.c_str());
    std::FILE* stat = std::fopen(("/proc/" + name + "/stat").c_str(), "r");
    if (stat == nullptr) continue;
    char buf[1024];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, stat);
    std::fclose(stat);
    buf[n] = '\0';
    const char* after = std::strrchr(buf, ')');  // the name may hold anything
    int ppid = 0;
    if (after == nullptr || std::sscanf(after + 1, " %*c %d", &ppid) != 1) continue;
    children.emplace(ppid, pid);
    std::FILE* statm = std::fopen(("/proc/" + name + "/statm").c_str(), "r");
    if (statm == nullptr) continue;
    long size = 0, rss = 0;
    if (std::fscanf(statm, "%ld %ld", &size, &rss) == 2) resident[pid] = rss * page;
    std::fclose(statm);
  }
  long long total = 0;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    pid_t pid = todo.back();
    todo.pop_back();
    total += resident[pid];
    auto [from, to] = children.equal_range(pid);
    for (auto it = from; it != to; ++it) todo.push_back(it->second);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: pl0_measure LIMIT_MB COMMAND [ARG]...\n", stderr);
    return 2;
  }
  long long limit = std::atoll(argv[1]) * MB;
  std::string tmpl = (fs::temp_directory_path() / "pl0-test.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("pl0_measure: cannot make a temporary folder");
    return 2;
  }
  const std::string folder = tmpl;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::execvp(argv[2], argv + 2);
    std::perror("pl0_measure: cannot run the command");
    ::_exit(127);
  }
  long long peak_memory = 0, peak_disk = 0;
  int wstatus = 0;
  // Until the command has ended and, for 30 s at most after it, every
  // orphan it left, which are ours now.
  bool done = false;
  for (int after = 0; after < 300; after += done ? 1 : 0) {
    peak_memory = std::max(peak_memory, tree_memory(::getpid()));  // a few MB of its own
    peak_disk = std::max(peak_disk, disk_use(folder));
    ::usleep(100000);
    int ws = 0;
    pid_t r;
    while ((r = ::waitpid(-1, &ws, WNOHANG)) > 0) {
      if (r == pid) {
        done = true;
        wstatus = ws;
      }
    }
    if (done && r < 0 && errno == ECHILD) break;
  }
  int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  long long left = disk_use(folder);
  std::error_code ec;
  fs::remove_all(folder, ec);
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  std::printf(
      "pl0_measure: peak memory %lld MB (the largest process %ld MB), peak temporary disk %lld "
      "MB, left behind %lld KB\n",
      (peak_memory + MB - 1) / MB, (usage.ru_maxrss + 1023) / 1024, (peak_disk + MB - 1) / MB,
      (left + 1023) / 1024);
  if (peak_memory > limit || peak_disk > limit) {
    std::printf("pl0_measure: over the limit of %lld MB\n", limit / MB);
    if (status == 0) status = 1;
  }
  return status;
}

// tests/process/sign.h: waits on the file system that the process tests and
// the race shim (race_shim.cpp) share: a condition looked at again whenever
// inotify tells of a change to a file or folder, with a bound, through any
// signal. The shim uses it to hold a call until the harness creates a file;
// the harness to wait for a file the shim or the program makes.
#pragma once
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace pl0::sign {

// Milliseconds on a clock that only goes forward.
inline long long now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until ready() holds, for timeout_ms at most, looking again at each
// event of mask on path (watched from before the first look, so that no
// change is missed). True when ready() held.
template <class Ready>
bool wait_on(const std::string& path, std::uint32_t mask, Ready ready, int timeout_ms) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return ready();
  const bool watched = ::inotify_add_watch(fd, path.c_str(), mask) >= 0;
  const long long end = now_ms() + timeout_ms;
  bool ok = ready();
  for (long long left; watched && !ok && (left = end - now_ms()) > 0;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
    ok = ready();
  }
  ::close(fd);
  return ok;
}

// The folder a path names its file in.
inline std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Waits until path exists, for timeout_ms at most; true when it does.
inline bool wait_for_file(const std::string& path, int timeout_ms) {
  return wait_on(
      folder_of(path), IN_CREATE | IN_MOVED_TO, [&] { return ::access(path.c_str(), F_OK) == 0; },
      timeout_ms);
}

}  // namespace pl0::sign

#include "driver/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/limits.h"
#include "driver/stop.h"

namespace pl0 {

namespace {

void report(const char* what, int error_number) {
  char msg[256];
  int n = std::snprintf(msg, sizeof msg, "pl0: cannot write %s: %s\n", what,
                        std::strerror(error_number));
  if (n > 0) {
    ssize_t ignored =
        ::write(2, msg, static_cast<std::size_t>(n) < sizeof msg ? n : sizeof msg - 1);
    (void)ignored;
  }
}

// Writes everything, retrying after signals; returns 0 or errno.
int write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

}  // namespace

int FdSink::write(const char* data, std::size_t n) {
  int e = write_all(fd_, data, n);
  if (e == 0) return 0;
  if (e == EPIPE) return STATUS_PIPE;  // the reader went away: end quietly
  report("standard output", e);
  return STATUS_OUTPUT;
}

PosixPlatform::~PosixPlatform() {
  if (listing_fd_ >= 0) ::close(listing_fd_);
  if (source_fd_ >= 0) ::close(source_fd_);
}

bool PosixPlatform::console_is_terminal() { return ::isatty(1) == 1; }

long PosixPlatform::read_fd(int fd, char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      errno_ = errno;
      return READ_FAILED;
    }
    if (interrupt_ != nullptr && *interrupt_ != 0) stop(STATUS_SIGNAL_BASE + *interrupt_);
  }
}

long PosixPlatform::read_stdin(char* buf, std::size_t cap) { return read_fd(0, buf, cap); }

bool PosixPlatform::open_listing() {
  listing_fd_ = ::open(listing_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (listing_fd_ < 0) errno_ = errno;
  return listing_fd_ >= 0;
}

int PosixPlatform::write_listing(const char* data, std::size_t n) {
  int e = write_all(listing_fd_, data, n);
  if (e == 0) return 0;
  report(listing_path_.c_str(), e);
  return STATUS_OUTPUT;
}

bool PosixPlatform::open_source(const std::string& name) {
  // A name with a NUL byte names no file; it must not open a shorter name.
  if (name.find('\0') != std::string::npos) {
    errno_ = ENOENT;
    return false;
  }
  source_fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (source_fd_ < 0) errno_ = errno;
  return source_fd_ >= 0;
}

long PosixPlatform::read_source(char* buf, std::size_t cap) {
  return read_fd(source_fd_, buf, cap);
}

long long PosixPlatform::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace pl0

#include "driver/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "base/limits.h"
#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

namespace {

// "PROGRAM: cannot write WHAT: REASON" on standard error, in one write.
void report(const char* program, const std::string& what, int error_number) {
  std::string msg = program;
  msg += ": cannot write ";
  msg += what;
  msg += ": ";
  msg += std::strerror(error_number);
  msg += '\n';
  ssize_t ignored = ::write(2, msg.data(), msg.size());
  (void)ignored;
}

#ifdef __EMSCRIPTEN__
// The WebAssembly build for node: node cannot take O_NONBLOCK off a
// descriptor again, and its launcher (web/node_launch.js) opens standard
// input and output with it, so that no read or write waits where a signal
// cannot end it. A read or a write that would block waits here instead,
// for ms or until cell is set (the launcher wakes it when it sets the
// signal's cell).
constexpr int WAIT_MS_MAX = 50;
void wait_a_while(const volatile std::sig_atomic_t* cell, int& ms) {
  emscripten_futex_wait(const_cast<std::sig_atomic_t*>(cell), 0, ms);
  ms = std::min(2 * ms, WAIT_MS_MAX);
}
#endif

// Writes everything, retrying after signals; returns 0 or errno.
int write_all(int fd, const char* data, std::size_t n) {
#ifdef __EMSCRIPTEN__
  int wait_ms = 1;
  const std::sig_atomic_t never = 0;
#endif
  while (n > 0) {
    ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
#ifdef __EMSCRIPTEN__
      if (errno == EAGAIN) {
        wait_a_while(&never, wait_ms);
        continue;
      }
#endif
      return errno;
    }
#ifdef __EMSCRIPTEN__
    wait_ms = 1;
#endif
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

// Takes O_NONBLOCK off again once an open no longer needs it.
void set_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

#ifdef __EMSCRIPTEN__
// The node form's launcher (web/node_launch.js) ends the process itself on
// a second signal, but not while this cell is set.
volatile std::sig_atomic_t signals_held = 0;
#endif

// Holds every signal off the calling thread for as long as it lives, so
// that no second signal ends the process while a file of its own making
// stands beside the listing.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
#ifdef __EMSCRIPTEN__
    signals_held = 1;
#endif
  }
  ~SignalsHeld() {
#ifdef __EMSCRIPTEN__
    signals_held = 0;
#endif
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// What makes the temporary names of this process its own: the pid; in the
// WebAssembly build a random number, as its pid is always the same.
unsigned long process_tag() {
#ifdef __EMSCRIPTEN__
  unsigned int r = 0;
  if (::getentropy(&r, sizeof r) == 0) return r;
#endif
  return static_cast<unsigned long>(::getpid());
}

}  // namespace

#ifdef __EMSCRIPTEN__
extern "C" EMSCRIPTEN_KEEPALIVE volatile std::sig_atomic_t* pl0_signals_held_cell() {
  return &signals_held;
}
#endif

int FdSink::write(const char* data, std::size_t n) {
  int e = write_all(fd_, data, n);
  if (e == 0) return 0;
  if (fd_ == 1 && e == EPIPE) return STATUS_PIPE;  // the reader went away: end quietly
  if (fd_ != 2) report(program_, what_, e);
  return STATUS_OUTPUT;
}

PosixPlatform::~PosixPlatform() {
  if (listing_fd_ >= 0) ::close(listing_fd_);
  if (source_fd_ >= 0) ::close(source_fd_);
}

bool PosixPlatform::console_is_terminal() { return ::isatty(1) == 1; }

bool PosixPlatform::wait_readable(int fd) {
  if (interrupt_ == nullptr) return true;
#ifndef __EMSCRIPTEN__
  // A read that would not block goes ahead, signal or not, as a read of a
  // file always does. One that would block waits only while no stop signal
  // has come: the flag is read with every signal held, and ppoll lets them
  // in only while it waits, so that a signal that came just before the wait
  // (after the prompt, before the read of the name) still ends it.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pollfd p{fd, POLLIN, 0};
  bool ready = ::poll(&p, 1, 0) != 0;  // bytes, the end or an error: read tells
  while (!ready && *interrupt_ == 0) {
    int r = ::ppoll(&p, 1, nullptr, &old);
    ready = r > 0 || (r < 0 && errno != EINTR);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ready;
#else
  // The WebAssembly build for node: a read never blocks there, it goes
  // ahead and waits in read_fd instead (see wait_a_while).
  (void)fd;
  return true;
#endif
}

long PosixPlatform::read_fd(int fd, char* buf, std::size_t cap) {
#ifdef __EMSCRIPTEN__
  int wait_ms = 1;
#endif
  for (;;) {
    if (!wait_readable(fd)) stop(STATUS_SIGNAL_BASE + *interrupt_);
    ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) return static_cast<long>(n);
#ifdef __EMSCRIPTEN__
    if (errno == EAGAIN && interrupt_ != nullptr) {
      // It would block: a signal ends the wait, and the read with it.
      wait_a_while(interrupt_, wait_ms);
      if (*interrupt_ != 0) stop(STATUS_SIGNAL_BASE + *interrupt_);
      continue;
    }
#endif
    if (errno != EINTR) return -errno;
  }
}

long PosixPlatform::read_stdin(char* buf, std::size_t cap) { return read_fd(0, buf, cap); }

int PosixPlatform::open_listing() {
  if (listing_path_.empty()) return 0;
  int e = check_listing();
  if (e == 0 && listing_fd_ < 0) e = replace_listing(nullptr, 0);  // empty until complete
  return e;
}

int PosixPlatform::check_listing() {
  const char* path = listing_path_.c_str();
  struct stat st {};
  if (::lstat(path, &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISLNK(st.st_mode)) return 0;  // replaced, never followed
  // A plain file that may not be written is not replaced either; a FIFO
  // without a reader or a socket fails here instead of blocking.
  int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && !S_ISREG(now.st_mode)) {
    set_blocking(fd);  // a FIFO or a device: written in place
    listing_fd_ = fd;
    return 0;
  }
  ::close(fd);
  return 0;
}

int PosixPlatform::replace_listing(const char* data, std::size_t n) {
  std::string::size_type slash = listing_path_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : listing_path_.substr(0, slash + 1);
  std::string base = listing_path_.substr(folder.size());
  SignalsHeld held;
  std::string temp;
  const unsigned long tag = process_tag();
  int fd = -1;
  for (int k = 0; fd < 0; ++k) {
    temp = folder;
    temp += '.';
    temp += base;
    temp += '.';
    temp += std::to_string(tag);
    temp += '.';
    temp += std::to_string(k);
    fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || k == 99)) return errno;
  }
  int e = write_all(fd, data, n);
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(temp.c_str(), listing_path_.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(temp.c_str());
  return e;
}

int PosixPlatform::write_listing(const char* data, std::size_t n) {
  if (listing_path_.empty()) return 0;
  int e = listing_fd_ >= 0 ? write_all(listing_fd_, data, n) : replace_listing(data, n);
  if (e != 0) report(out_.program(), listing_path_, e);
  return e;
}

int PosixPlatform::open_source(const std::string& name) {
  // A name with a NUL byte names no file; it must not open a shorter name.
  if (name.find('\0') != std::string::npos) return ENOENT;
  // No open may wait: not for the writer of a FIFO, nor for a device.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    // A FIFO that no one writes (or is about to) reads as its end at once:
    // a source that cannot be opened. Bytes read here are handed out first.
    ssize_t k = ::read(fd, ahead_, sizeof ahead_);
    if (k == 0) {
      ::close(fd);
      return ENXIO;  // as for a writer that finds no reader
    }
    ahead_len_ = k > 0 ? static_cast<std::size_t>(k) : 0;
  }
  set_blocking(fd);
  source_fd_ = fd;
  return 0;
}

long PosixPlatform::read_source(char* buf, std::size_t cap) {
  if (ahead_pos_ < ahead_len_) {
    std::size_t k = std::min(cap, ahead_len_ - ahead_pos_);
    std::memcpy(buf, ahead_ + ahead_pos_, k);
    ahead_pos_ += k;
    return static_cast<long>(k);
  }
  return read_fd(source_fd_, buf, cap);
}

long long PosixPlatform::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace pl0

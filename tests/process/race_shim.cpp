// tests/process/race_shim.cpp: a library the process tests preload into pl0
// and pl0run to make two races repeatable that a scheduler shows only now
// and then. Each is asked for by an environment variable naming a file of
// the harness's:
//   PL0_SHIM_SWAP=LINK  just before a listing named TAB.SYM is opened
//     without being created (the open after the check of what stands
//     there), LINK is renamed onto that name: a symbolic link swapped in
//     between the check and the open.
//   PL0_SHIM_HOLD_RENAME=SIGN  the first rename onto a name TAB.SYM creates
//     SIGN.wait, waits until SIGN.go exists (10 s at most), then renames:
//     the harness sends its signals while the new listing stands beside the
//     old one.
//   PL0_SHIM_HOLD_READ=SIGN  the first read, poll or ppoll of standard
//     input creates SIGN.wait and waits until SIGN.go exists (10 s at
//     most), through any signal: the harness sends a signal after the
//     prompt and before the wait for the name.
//   PL0_SHIM_NO_MEMORY_AFTER=TEXT  once standard output has been written
//     a write that holds TEXT, the next malloc fails (once): memory runs
//     out at a chosen moment of the run.
// Without these variables every call goes straight through. The waits are
// for the harness's file alone (sign.h), not for any time.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/process/sign.h"

namespace {

bool names_listing(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, "TAB.SYM") == 0;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void before_open(const char* path, int flags) {
  const char* link = std::getenv("PL0_SHIM_SWAP");
  if (link == nullptr || (flags & O_CREAT) != 0 || !names_listing(path)) return;
  int saved = errno;
  next<int (*)(const char*, const char*)>("rename")(link, path);  // once: LINK is gone after it
  errno = saved;
}

// The most a hold waits for the harness.
constexpr int HOLD_MS = 10000;

// Tells the harness that the call waits (SIGN.wait), and waits for its go
// (SIGN.go).
void hold(const std::string& sign) {
  int fd = ::creat((sign + ".wait").c_str(), 0644);
  if (fd >= 0) ::close(fd);
  pl0::sign::wait_for_file(sign + ".go", HOLD_MS);
}

void before_rename(const char* to) {
  const char* sign = std::getenv("PL0_SHIM_HOLD_RENAME");
  if (sign == nullptr || !names_listing(to)) return;
  int saved = errno;
  struct stat st {};
  if (::stat((std::string(sign) + ".wait").c_str(), &st) != 0) hold(sign);  // the first rename only
  errno = saved;
}

void before_read(int fd) {
  const char* sign = std::getenv("PL0_SHIM_HOLD_READ");
  if (sign == nullptr || fd != 0) return;
  int saved = errno;
  std::string held = sign;
  ::unsetenv("PL0_SHIM_HOLD_READ");  // the first read only
  hold(held);
  errno = saved;
}

int open_with(const char* name, const char* path, int flags, va_list ap) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) mode = va_arg(ap, mode_t);
  before_open(path, flags);
  return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = open_with("open", path, flags, ap);
  va_end(ap);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = open_with("open64", path, flags, ap);
  va_end(ap);
  return fd;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  before_rename(to);
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

// The C library declares the array of poll write-only, which it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
extern "C" int poll(pollfd* fds, nfds_t n, int timeout) {
  if (n > 0) before_read(fds[0].fd);
  return next<int (*)(pollfd*, nfds_t, int)>("poll")(fds, n, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
  if (n > 0) before_read(fds[0].fd);
  return next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll")(fds, n, timeout,
                                                                                   mask);
}

#pragma GCC diagnostic pop

// Under AddressSanitizer, whose allocator and operator new stand apart from
// the C library's, memory is never made to run out (the test of it is
// skipped there): a malloc of this library would hand its free blocks it
// never gave.
#if !defined(__SANITIZE_ADDRESS__)

// The C library's own allocator, under the malloc of this library.
extern "C" void* __libc_malloc(size_t n);  // NOLINT(bugprone-reserved-identifier): its name

namespace {
// 0 until the write that arms the failure, 1 armed, 2 failed.
volatile int no_memory = 0;
}  // namespace

extern "C" void* malloc(size_t n) {
  if (no_memory == 1) {
    no_memory = 2;
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(n);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  const char* text = no_memory == 0 && fd == 1 ? std::getenv("PL0_SHIM_NO_MEMORY_AFTER") : nullptr;
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t written = real(fd, buf, n);
  if (text != nullptr && ::memmem(buf, n, text, std::strlen(text)) != nullptr) no_memory = 1;
  return written;
}

#endif

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  before_read(fd);
  return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

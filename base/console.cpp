/*
 * Collects output in one buffer and hands it to the sink when the buffer fills, a line ends in
 * line mode, or bytes have waited. These paths meet in flush_quietly, which remembers a failure.
 * flush turns that status into a thrown Stop.
 */
#include "base/console.h"

#include <cstdarg>

#include "base/format.h"
#include "base/stop.h"

namespace pl0 {

void Console::put(const char* s, std::size_t n) {
  if (n == 0 || discarding_) return;
  // Taken before the loop, which moves s and n.
  last_ = s[n - 1];
  bool ends_a_line = line_mode_ && std::memchr(s, '\n', n) != nullptr;
  while (n > 0) {
    std::size_t room = BUFFER_SIZE - len_;
    std::size_t k = n < room ? n : room;
    std::memcpy(buf_ + len_, s, k);
    len_ += k;
    s += k;
    n -= k;
    if (len_ == BUFFER_SIZE) flush();
  }
  if (ends_a_line) flush();
}

void Console::format(const char* fmt, ...) {
  if (discarding_) return;
  char tmp[FORMAT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::size_t len = vformat(tmp, fmt, ap);
  va_end(ap);
  put(tmp, len);
}

void fatal(Console& con, int status, const char* fmt, ...) {
  char tmp[FORMAT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::size_t len = vformat(tmp, fmt, ap);
  va_end(ap);
  con.begin_line();
  Stop s{status};
  // If this flushes and the sink fails, the sink's Stop leaves here instead of s.
  con.put(tmp, len);
  // At most 95 bytes, so the zero-filled message keeps its terminator.
  std::size_t kept = len < sizeof s.message ? len : sizeof s.message - 1;
  if (kept > 0 && tmp[kept - 1] == '\n') --kept;
  std::memcpy(s.message, tmp, kept);
  throw s;
}

void Console::begin_line() {
  if (last_ != '\n') putc('\n');
}

void Console::flush() {
  int status = flush_quietly();
  if (status != 0) stop(status);
}

void Console::tick() {
  if (len_ == 0) return;
  long long now = clock_.now_ms();
  // The first tick only starts the wait: bytes seen at 1000 go out from 1100.
  if (waiting_since_ < 0) {
    waiting_since_ = now;
  } else if (now - waiting_since_ >= LATENCY_MS) {
    flush();
  }
}

int Console::flush_quietly() {
  // After a failure, later bytes are dropped without another write.
  if (failed_ == 0 && len_ > 0) failed_ = sink_.write(buf_, len_);
  len_ = 0;
  waiting_since_ = -1;
  return failed_;
}

}  // namespace pl0

// base/console.h: owns the one buffered writer for everything the program
// prints. A terminal gets each line as it ends; a file or pipe gets large
// writes. Every way out of a run flushes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pl0 {

// Where the bytes finally go: the real standard output, a string, a test
// double. write returns 0, or the exit status to end the run with when the
// bytes could not be written (the sink reports the failure itself, once).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int write(const char* data, std::size_t n) = 0;
};

// A monotonic clock in milliseconds. The platform is the real one; tests
// hand in a clock of their own, so that runs stay deterministic.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual long long now_ms() = 0;
};

// "00" to "99", for writing numbers two digits at a time.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

class Console {
 public:
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;
  // Room the machine may fill by hand between two checks.
  static constexpr std::size_t SLACK = 64;

  // Output waits at most about this long while the machine runs.
  static constexpr long long LATENCY_MS = 100;

  Console(Sink& sink, bool line_mode, Clock& clock)
      : sink_(sink), clock_(clock), line_mode_(line_mode) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void put(const char* s, std::size_t n);
  void put(const char* s) { put(s, std::strlen(s)); }
  void putc(char c) { put(&c, 1); }
  // printf-style formatting of one short item into the buffer.
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Starts a new line unless the output already stands at one.
  void begin_line();
  // While on, put, putc and format drop what they are given unformatted:
  // for text that a filter in front of the sink would drop anyway (the
  // echo and the code of a compilation when only stored values are shown).
  // The output is taken to stand at a line's start afterwards.
  void discard(bool on) {
    if (on == discarding_) return;
    discarding_ = on;
    last_ = '\n';
  }

  // The machine's hot path writes stored values straight into the buffer:
  // values_begin() is where the next one goes, values_limit() the position
  // at which the buffer must be flushed (the start itself in line mode, so
  // that every value is written as it is stored), and values_end() hands
  // the filled part back. Nothing else may write in between.
  char* values_begin() { return buf_ + len_; }
  const char* values_limit() const { return line_mode_ ? buf_ : buf_ + BUFFER_SIZE; }
  void values_end(char* pos) {
    if (pos != buf_ + len_) last_ = '\n';
    len_ = static_cast<std::size_t>(pos - buf_);
  }
  // One stored value and its line end, as "%d\n".
  void value(std::int16_t v) {
    char* end = put_value(values_begin(), v);
    values_end(end);
    if (end >= values_limit()) flush();
  }
  // Formats v and its line end at pos, which has at least SLACK bytes of
  // room; returns the position after them. The same digits as "%d\n".
  static char* put_value(char* pos, std::int16_t v) {
    int x = v;
    if (x < 0) {
      *pos++ = '-';
      x = -x;  // 32768 at most
    }
    auto pair = [&pos](int k) {
      std::memcpy(pos, DIGIT_PAIRS + 2 * k, 2);
      pos += 2;
    };
    if (x < 100) {
      if (x < 10) {
        *pos++ = static_cast<char>('0' + x);
      } else {
        pair(x);
      }
    } else if (x < 10000) {
      if (x < 1000) {
        *pos++ = static_cast<char>('0' + x / 100);
      } else {
        pair(x / 100);
      }
      pair(x % 100);
    } else {
      *pos++ = static_cast<char>('0' + x / 10000);
      x %= 10000;
      pair(x / 100);
      pair(x % 100);
    }
    *pos++ = '\n';
    return pos;
  }

  // Writes out what is buffered; a failed write ends the run with the
  // sink's status.
  void flush();
  // Called by the running machine every few thousand jumps and calls:
  // writes out what has waited LATENCY_MS or more, so that a process killed
  // from outside loses no more than its last fraction of a second. The clock
  // is read only while something waits.
  void tick();
  // The same for the way out of a run: returns 0 or the failure status and
  // never throws.
  int flush_quietly();

  bool line_mode() const { return line_mode_; }

 private:
  Sink& sink_;
  Clock& clock_;
  bool line_mode_;
  long long waiting_since_ = -1;  // when tick first saw pending bytes; -1: not yet
  int failed_ = 0;                // once a write failed, nothing more is written
  bool discarding_ = false;
  char last_ = '\n';
  std::size_t len_ = 0;
  char buf_[BUFFER_SIZE + SLACK];
};

}  // namespace pl0

// base/platform.h: what one run needs from the outside world. main wires
// it to the real process; tests and fuzzers hand in files held in memory.
#pragma once
#include <cstddef>
#include <string>

#include "base/console.h"

namespace pl0 {

// Result of a read: the number of bytes read, READ_END at the end of the
// data, READ_FAILED when the data cannot be read.
inline constexpr long READ_END = 0;
inline constexpr long READ_FAILED = -1;

// The platform is also the run's clock (now_ms, from Clock): the console
// uses it to write out output that has waited while the machine runs.
class Platform : public Clock {
 public:
  virtual Sink& console() = 0;
  // True when the console is a terminal: it then gets every line as it ends.
  virtual bool console_is_terminal() = 0;
  virtual long read_stdin(char* buf, std::size_t cap) = 0;

  // Creates TAB.SYM in the working directory, or empties it.
  virtual bool open_listing() = 0;
  // Writes the listing's bytes; returns 0 or an exit status on failure.
  virtual int write_listing(const char* data, std::size_t n) = 0;

  // Opens the named source file for reading.
  virtual bool open_source(const std::string& name) = 0;
  virtual long read_source(char* buf, std::size_t cap) = 0;
  // Why the last open or read failed: an errno value, 0 when not known.
  virtual int last_errno() const { return 0; }
};

}  // namespace pl0

// base/platform.h: what one run needs from the outside world. main wires
// it to the real process; tests and fuzzers hand in files held in memory.
#pragma once
#include <cstddef>
#include <string>

#include "base/console.h"

namespace pl0 {

// Every operation answers in one way, with an errno value for a failure:
// - an open or a write returns 0 when it is done, else the errno value that
//   says why it failed (EIO when nothing better is known);
// - a read returns the number of bytes it read, 0 at the end of the data,
//   else minus such an errno value.
// A platform that can tell the user of a failure itself does so (the real
// one names the file on standard error); the session turns every failure
// into its message on the console and its exit status. The console's Sink
// answers with that exit status itself (base/console.h), as it alone knows
// whether a failure ends the run quietly.
//
// The platform is also the run's clock (now_ms, from Clock): the console
// uses it to write out output that has waited while the machine runs.
class Platform : public Clock {
 public:
  virtual Sink& console() = 0;
  // True when the console is a terminal: it then gets every line as it ends.
  virtual bool console_is_terminal() = 0;
  virtual long read_stdin(char* buf, std::size_t cap) = 0;

  // Creates TAB.SYM in the working directory, or empties it.
  virtual int open_listing() = 0;
  // Writes the listing's bytes.
  virtual int write_listing(const char* data, std::size_t n) = 0;

  // Opens the named source file for reading.
  virtual int open_source(const std::string& name) = 0;
  virtual long read_source(char* buf, std::size_t cap) = 0;
};

}  // namespace pl0

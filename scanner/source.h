// scanner/source.h: the source as the scanner reads it; the driver's source
// reader is one (driver/reader.h). getch delivers the next character in ch,
// reading and echoing a whole line whenever the last one is used up.
// getsym records in symbol and previous where the symbols stand, and every
// report marks and names them. The scanner's one error, a number of too
// many digits, goes back through scan_error.
#pragma once
#include <cstdint>

#include "base/place.h"

namespace pl0 {

class CompileWatch;  // scanner/watch.h

class Source {
 public:
  virtual ~Source() = default;
  char ch = ' ';        // the character delivered last; signed on purpose
  std::int16_t cc = 0;  // characters of the line delivered so far
  int lineno = 0;       // the number of the line being read, from 1
  // The scanner's record of the symbol it holds and of the one before.
  SYMPLACE symbol, previous;
  CompileWatch* watch = nullptr;  // the compiler's listener, if one watches

  // Delivers the next character in ch; the source's early end stops the
  // run.
  virtual void getch() = 0;
  // Reports the scanner's error n at the symbol held, in the one condition
  // of its number.
  virtual void scan_error(int n) = 0;
  // The place of p, with the columns that [begin, end) covers.
  virtual SOURCEPOS place_of(const SYMPLACE& p) const = 0;
};

}  // namespace pl0

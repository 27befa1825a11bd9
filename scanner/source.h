// scanner/source.h: the source as the scanner reads it and the compiler
// reports through it; the driver's source reader is one (driver/reader.h).
// getch delivers the next character in ch, reading and echoing a whole line
// whenever the last one is used up. getsym records in symbol and previous
// where the symbols stand, and every report marks and names them.
#pragma once
#include <cstdint>
#include <string_view>

#include "diagnostics/errors.h"
#include "diagnostics/place.h"
#include "diagnostics/report.h"

namespace pl0 {

class CompileWatch;  // scanner/watch.h

class Source : public ErrorSink {
 public:
  char ch = ' ';         // the character delivered last; signed on purpose
  std::int16_t cc = 0;   // characters of the line delivered so far
  int lineno = 0;        // the number of the line being read, from 1
  std::int16_t err = 0;  // the errors reported so far
  // The scanner's record of the symbol it holds and of the one before.
  SYMPLACE symbol, previous;
  CompileWatch* watch = nullptr;  // the compiler's listener, if one watches

  // Delivers the next character in ch; the source's early end stops the
  // run.
  virtual void getch() = 0;
  // A warning at the symbol held, or at a place kept before: told to the
  // listener only, never printed, never counted.
  virtual void warn(COND c, const HOLES& h) = 0;
  virtual void warn(COND c, const HOLES& h, SOURCEPOS at) = 0;
  // With a listener, keeps the text of line, which must hold the symbol
  // held or the one before it, so that a message of the run can show it.
  virtual void keep(int line) = 0;
  // The place of p, with the columns that [begin, end) covers.
  virtual SOURCEPOS place_of(const SYMPLACE& p) const = 0;
  // The symbol at p as the source spells it, when its line is known.
  virtual std::string_view spelling(const SYMPLACE& p) const = 0;
};

}  // namespace pl0

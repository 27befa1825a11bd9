// diagnostics/source.h: the source as the compiler reads and reports
// through it: the scanner's source, with the error count, the errors and
// warnings of every site, and the lines kept for their messages. The
// driver's source reader is one (driver/reader.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "base/place.h"
#include "diagnostics/errors.h"
#include "diagnostics/report.h"
#include "scanner/source.h"

namespace pl0 {

class CompileSource : public Source, public ErrorSink {
 public:
  std::int16_t err = 0;  // the errors reported so far

  using ErrorSink::error;  // error(n), for a site that names no condition
  void scan_error(int n) final { error(n); }
  // Reports error n, which may have caused the errors reported since the
  // first-th (counted from 0): in its condition caused, at the place of the
  // first of them, when they are about what follows a symbol that the
  // missing one should have followed; else in its condition plain.
  virtual void error_caused(int n, COND plain, COND /*caused*/, int /*first*/) { error(n, plain); }
  // A warning at the symbol held, or at a place kept before: told to the
  // listener only, never printed, never counted.
  virtual void warn(COND c, const HOLES& h) = 0;
  virtual void warn(COND c, const HOLES& h, SOURCEPOS at) = 0;
  // With a listener, keeps the text of line, which must hold the symbol
  // held or the one before it, so that a message of the run can show it.
  virtual void keep(int line) = 0;
  // The symbol at p as the source spells it, when its line is known.
  virtual std::string_view spelling(const SYMPLACE& p) const = 0;
};

}  // namespace pl0

// driver/reader.h: owns the source line and the error count.
// getch hands the scanner one character at a time, reading and echoing a
// whole line whenever the last one is used up; error prints the marker line
// under the echoed line, counts, and ends the run after too many errors.
// Every report is also handed to the listener, with its condition's words,
// its place and the text of its line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/limits.h"
#include "base/place.h"
#include "base/platform.h"
#include "diagnostics/errors.h"
#include "diagnostics/report.h"
#include "diagnostics/source.h"

namespace pl0 {

struct PARSER;  // compiler/parser.h

// The source file read in chunks, as text: CR bytes are dropped and a
// Ctrl-Z byte ends the file.
struct SOURCEFILE {
  static constexpr int END = -1;
  static constexpr int FAILED = -2;
  static constexpr std::size_t CHUNK = 1 << 16;

  explicit SOURCEFILE(Platform& platform) : platform(platform) {}
  Platform& platform;
  bool ended = false;  // the end was met; every later read meets it too
  std::size_t pos = 0, len = 0;
  char data[CHUNK];

  // Reads the first chunk ahead, so that a name that opens but cannot be
  // read (a directory) is caught with the open. False when the read failed.
  bool prime();
  int next();  // a byte 0..255, END or FAILED

 private:
  bool refill();
};

// A source line kept for the messages of the run, see SOURCEREADER::keep.
struct KEPTLINE {
  int line;
  std::string text;
};

// The source of every session (diagnostics/source.h): the file, the line
// being read, the error count, and the listener told of every report.
struct SOURCEREADER final : CompileSource {
  SOURCEREADER(Console& con, Platform& platform) : zdroj(platform), con(con) {}
  SOURCEFILE zdroj;
  Console& con;
  char line[LINE_SIZE];
  std::int16_t ll = 0;  // characters in line, the appended blank included
  bool eof = false;     // the end-of-file indicator of zdroj
  ErrorListener* listener = nullptr;
  // The parser of the run, whose state names what the source's early end
  // leaves open; null before there is one.
  const PARSER* parser = nullptr;

  void getch() override;
  // Reports error n in its condition c: the marker line under the echoed
  // line, the count, the listener; a 31st error ends the run.
  void error(int n, COND c) override;
  using CompileSource::error;  // error(n), for a site that names no condition
  void error_caused(int n, COND plain, COND caused, int first) override;
  void warn(COND c, const HOLES& h) override;
  void warn(COND c, const HOLES& h, SOURCEPOS at) override;

  void keep(int line) override;
  // The text of line as read, without the appended blank: the line now
  // read, the line of the symbol before it, or a kept one; empty when none.
  std::string_view text_of(int line) const;
  SOURCEPOS place_of(const SYMPLACE& p) const override;
  // Points r at at and fills in the text of its line.
  void place(REPORT& r, SOURCEPOS at) const;
  std::string_view spelling(const SYMPLACE& p) const override;

 private:
  // The most lines kept: one for each instruction and each error, and some.
  static constexpr std::size_t KEPT_MAX = CODE_SIZE + ERROR_LIMIT + 8;
  REPORT report(COND c, HOLES h) const;
  void incomplete();
  // The marker line of error n and the count.
  void mark(int n);
  // Adds to r the likely fix and the construct left open, when known.
  void advise(REPORT& r);
  // Tells the listener of r, an error, and keeps what error_caused needs.
  void tell(const REPORT& r);
  // What error_caused needs of each error reported, in their order.
  struct MADE {
    COND cond;
    SOURCEPOS at;
    std::string line, before, symbol;
  };
  std::vector<MADE> made_;
  bool lower_case_told_ = false;
  bool division_told_ = false;  // the note on what a division by zero leaves was given  // the hint
                                // about keywords in capitals was given
  std::string before_;          // the text of line before_line_, see text_of
  int before_line_ = 0;
  std::vector<KEPTLINE> kept_;
};

}  // namespace pl0

// driver/reader.h: owns the source line and the error count.
// getch hands the scanner one character at a time, reading and echoing a
// whole line whenever the last one is used up; error prints the marker line
// under the echoed line, counts, and ends the run after too many errors.
#pragma once
#include <cstdint>

#include "base/console.h"
#include "base/limits.h"
#include "base/platform.h"

namespace pl0 {

class CompileWatch;  // scanner/watch.h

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

// A place in the source as editors count it: the line from 1, the column
// from 1 with tab stops every 8 columns and a UTF-8 sequence as one column.
struct SOURCEPOS {
  int line = 0;  // 0: no place known
  int column = 0;
};

// The column, counted as in SOURCEPOS, at which text[index] stands.
int display_column(const char* text, int index);

// Told of every numbered error as error reports it, before a 31st error
// ends the run; pl0run turns each into a message on standard error.
class ErrorListener {
 public:
  virtual ~ErrorListener() = default;
  virtual void reported(int n) = 0;
};

struct SOURCEREADER {
  SOURCEREADER(Console& con, Platform& platform) : zdroj(platform), con(con) {}
  SOURCEFILE zdroj;
  Console& con;
  char line[LINE_SIZE];
  std::int16_t ll = 0;  // characters in line, the appended blank included
  std::int16_t cc = 0;  // characters delivered so far
  char ch = ' ';        // the character delivered last; signed on purpose
  std::int16_t err = 0;
  bool eof = false;  // the end-of-file indicator of zdroj
  int lineno = 0;    // the number of the line now in line, from 1
  ErrorListener* listener = nullptr;
  CompileWatch* watch = nullptr;  // the compiler's listener, if one watches

  void getch();
  void error(int n);
};

}  // namespace pl0

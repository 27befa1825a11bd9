// diagnostics/report.h: what a report is once it is made, who is told of
// it, and where the errors go that a site finds: the sink, which the
// driver's source reader is (driver/reader.h). It marks each error under
// its line, counts it and tells the listener.
#pragma once
#include <string>

#include "base/place.h"
#include "diagnostics/errors.h"

namespace pl0 {

// One report, as a listener is told it: a numbered error, the source's
// early end or a warning, with what its message says and where it points.
struct REPORT {
  int n = 0;  // the error number; 0 for none
  COND cond = COND::none;
  KIND kind = KIND::error;
  bool running = false;  // reported by the machine
  SOURCEPOS at;          // the first column marked and the columns marked
  std::string line;      // the text of line at.line as read; empty when not known
  std::string message;   // the condition's wording, its holes filled
  std::string hint;      // the likely fix, said after the message; empty for none
  // The construct that the missing symbol would close: where it opened and
  // the text of that line, with the note that names it; or a note alone
  // (opened_at.line 0), what a machine's report adds; note empty for none.
  SOURCEPOS opened_at;
  std::string opened_line;
  std::string note;
  // How many of the reports just before this one it causes (the condition
  // that runs on because its 'then' is missing); 0 for none.
  int causes = 0;
};

// Told of every report as error or warn makes it, before a 31st error or
// the source's early end stops the run; pl0run turns each into a message
// on standard error, the playground into a mark in its editor.
class ErrorListener {
 public:
  virtual ~ErrorListener() = default;
  virtual void reported(const REPORT& r) = 0;
};

// Where an error goes when a site finds it: the machine's run-time errors
// (error 31), and through the source (diagnostics/source.h) the compiler's.
// The reader marks it, counts it, tells the listener, and stops the run at
// the 31st.
class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  // Reports error n in its condition c.
  virtual void error(int n, COND c) = 0;
  // The same for a site that names no condition: the machine's error 31.
  void error(int n) { error(n, default_condition(n)); }
};

}  // namespace pl0

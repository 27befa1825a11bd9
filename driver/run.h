// driver/run.h: one whole run of the program: prompt, open, compile, list,
// report, run. Everything it touches outside its own state goes through the
// Platform, so a test or a fuzzer can make thousands of runs in one process.
#pragma once
#include <string>

#include "base/console.h"
#include "base/platform.h"
#include "compiler/code.h"
#include "compiler/table.h"
#include "diagnostics/symset.h"
#include "driver/reader.h"
#include "interpreter/interpret.h"
#include "listing/listing.h"
#include "scanner/scanner.h"

namespace pl0 {

// What the classic session asks first.
inline constexpr char PROMPT[] = "Zadej jmeno souboru obsahujiciho zdrojovy text: ";

// Told what the console shows only as text, for pl0run's messages.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A numbered error; at is the marked symbol, or while the machine runs
  // the instruction that failed.
  virtual void error(int n, SOURCEPOS at, bool running) = 0;
  // Compilation is over with this many numbered errors; the run follows
  // when there are none.
  virtual void compiled(int errors) = 0;
  // A stop ended the session before its end with status and message
  // (empty when none was printed); at is the line being read, or while
  // running the instruction executed last.
  virtual void stopped(int status, bool running, SOURCEPOS at, const char* message) = 0;
  // The run reached its end, also after a division by zero, which does
  // not stop it; the table and the machine are as the run left them.
  virtual void finished(const IDTABLE& /*tab*/, const MACHINE& /*vm*/) {}
};

// What a session is told and how its machine is limited.
struct SessionOptions : RunOptions {
  SessionOptions() = default;
  // The machine's limits alone, told nothing.
  SessionOptions(const RunOptions& machine) : RunOptions(machine) {}  // NOLINT: implicit on purpose
  // Told of each numbered error and of an early stop (pl0run); null for none.
  RunObserver* observer = nullptr;
};

// The state of one run, zero when the run starts. Each subsystem is wired
// to what it uses when it is made; the whole is built from the platform and
// the console of the run, and is too big for a small stack: make it on the
// heap (std::make_unique<RUNSTATE>(platform, con)).
struct RUNSTATE {
  RUNSTATE(Platform& platform, Console& con) : rd(con, platform), sc(rd), tab(rd), store(con) {}
  SOURCEREADER rd;
  SCANNER sc;
  STARTSETS sets;
  IDTABLE tab;
  CODESTORE store;
  MACHINE vm;
  LISTING tabsym;
  bool running = false;  // the machine has started
};

// The compilation of a source already open: the scanner's table and the
// start sets set up, the main block compiled, the final period checked,
// both sections of the listing collected in st.tabsym. Fatal stops throw.
void compile(RUNSTATE& st);

// Returns the exit status; never ends the process itself.
int run(Platform& platform, const SessionOptions& options = {});

// The same session for the named file, as if its name had been typed: no
// prompt, and standard input is not read.
int run_file(Platform& platform, const std::string& name, const SessionOptions& options = {});

}  // namespace pl0

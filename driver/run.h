// driver/run.h: owns a session of the program and its steps: prompt, open,
// compile, list, report, run. pl0 and pl0run take them in a row (run,
// run_file); the playground takes them one at a time and runs the machine
// in slices (web/session.h). Everything a session touches outside its own
// state goes through the Platform, so a test or a fuzzer can make thousands
// of runs in one process.
#pragma once
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/platform.h"
#include "base/stop.h"
#include "compiler/code.h"
#include "compiler/parser.h"
#include "compiler/table.h"
#include "diagnostics/symset.h"
#include "driver/output.h"
#include "driver/reader.h"
#include "driver/result.h"
#include "interpreter/interpret.h"
#include "listing/listing.h"
#include "scanner/scanner.h"

namespace pl0 {

// What the classic session asks first.
inline constexpr char PROMPT[] = "Zadej jmeno souboru obsahujiciho zdrojovy text: ";

// Told what the console shows only as text, for pl0run's messages and the
// playground's diagnostics.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A numbered error, or the source's early end (r.n 0, r.kind incomplete,
  // told before stopped tells its status); r.at marks the symbol, or while
  // the machine runs (r.running) the symbol of the instruction that failed.
  virtual void error(const REPORT& r) = 0;
  // A warning: it changes nothing that is compiled or run.
  virtual void warning(const REPORT&) {}
  // Compilation is over with this many numbered errors; the run follows
  // when there are none.
  virtual void compiled(int /*errors*/) {}
  // A stop ended the session before its end with status and message
  // (empty when none was printed); at is the line being read, or while
  // running the instruction executed last. The session's result tells the
  // same stop.
  virtual void stopped(int /*status*/, bool /*running*/, SOURCEPOS /*at*/,
                       const char* /*message*/) {}
  // The same stop as the report that SessionResult::stop keeps, for a
  // front end that shows its source line: r.at marks where it stands in the
  // program (a stack overflow at the call that ran out of room), r.message
  // says it in the program's words (driver/stop_words.h), as message does.
  // By default told as stopped.
  virtual void stopped_report(int status, const REPORT& /*r*/, bool running, SOURCEPOS at,
                              const char* message) {
    stopped(status, running, at, message);
  }
  // The run reached its end, also after a division by zero, which does
  // not stop it; the table and the machine are as the run left them.
  virtual void finished(const IDTABLE& /*tab*/, const MACHINE& /*vm*/) {}
};

// What a session is told, how its machine and its output are limited, and
// what its output shows.
struct SessionOptions : RunOptions {
  SessionOptions() = default;
  // The machine's limits alone, told nothing.
  SessionOptions(const RunOptions& machine) : RunOptions(machine) {}  // NOLINT: implicit on purpose
  // Told of each numbered error and of an early stop (pl0run); null for none.
  RunObserver* observer = nullptr;
  // Watches the compiler at work (the playground); null for none.
  CompileWatch* watch = nullptr;
  // The output shows only the values the program stores, one a line
  // (pl0run -q, grading).
  bool values_only = false;
  // The listing's text is made for the platform to write; false where
  // nothing keeps it (pl0run -n, grading), so that none is formatted.
  bool listing = true;
  // The most bytes of output, counted as it shows them, 0 for no limit:
  // the write that passes it ends the session with STATUS_OUTPUT_LIMIT.
  unsigned long long max_output = 0;
  // After a run that reached its end, one "name = value" line for each of
  // the main program's variables (pl0run --final), shown with values_only
  // too and counted against max_output.
  bool final_lines = false;
  // Constants of the main program that take other values than their
  // declarations give (a grader's cases); null for none, as pl0 and pl0run
  // have it. Each is marked when the program declares it.
  std::vector<CONSTPRESET>* presets = nullptr;
};

// What an error number says in a message: its meaning, or "unknown error"
// for a number that is never reported.
const char* error_text(int n);

// The state of one run, zero when the run starts: every subsystem starts in
// its own start state. Each subsystem is wired to what it uses when it is
// made; the whole is built from the platform and the console of the run,
// and is too big for a small stack: make it on the heap
// (std::make_unique<RUNSTATE>(platform, con)).
struct RUNSTATE {
  RUNSTATE(Platform& platform, Console& con)
      : rd(con, platform), sc(rd), tab(rd, con), store(con), parser{rd, sc, tab, store, sets} {
    rd.parser = &parser;
  }
  RUNSTATE(const RUNSTATE&) = delete;
  RUNSTATE& operator=(const RUNSTATE&) = delete;
  SOURCEREADER rd;
  SCANNER sc;
  STARTSETS sets;
  IDTABLE tab;
  CODESTORE store;
  PARSER parser;
  MACHINE vm;
  MADECODE made;  // the code made for the store as it runs
  LISTING tabsym;
  bool running = false;  // the machine has started
};

// The compilation of a source already open, on a new state: the scanner's
// table and the start sets set up, the main block compiled, the final
// period checked, and unless told otherwise both sections of the listing
// collected in st.tabsym. Fatal stops throw.
void compile(RUNSTATE& st, bool listing = true);

// One session, step by step. It owns the console and the state of the run,
// hands every numbered error to the observer with its place (the marked
// symbol, or while the machine runs the instruction executed last), and
// turns every way out of its steps into an exit status and one result
// (driver/result.h). It holds the console's buffer: make it on the run's
// own thread or on the heap.
class SessionCore {
 public:
  SessionCore(Platform& platform, const SessionOptions& options);
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  // Takes steps, a callable that takes some of the steps below and returns
  // an exit status; makes the state of the run first when there is none.
  // A stop is told to the observer with its place: the line being read, or
  // while running the instruction executed last; a lack of memory ends
  // with "out of memory". Returns the exit status with the console written
  // out; a signal decides it whichever way the steps ended. result() then
  // tells how the session stands.
  template <class Steps>
  int guard(Steps steps);
  // How the session stands after the last guard: ended going while the
  // run is still to come or goes on.
  SessionResult result() const;
  // The machine goes on from an earlier state (the playground steps back):
  // nothing has ended the run.
  void rewind();

  // The steps of a session, in their order; any of them may stop it.
  // The prompt, written out before anything is read.
  void prompt();
  // Reads the name typed at the prompt: STATUS_OK, or STATUS_NO_FILE with
  // the message when none is typed.
  int read_name(std::string& name);
  // Opens the listing and the source: STATUS_OK, or STATUS_NO_FILE with the
  // message of the file that cannot be opened.
  int open(const std::string& name);
  // Compiles, writes the listing and tells how many errors there are;
  // returns the status of writing the listing. The machine may run when
  // errors() is 0.
  int compile();
  // "START PL/0", and the machine set for the main program.
  void start();
  // Executes at most steps instructions (0: no limit, one for a single
  // step) from where the machine stands.
  Halt slice(unsigned long steps);
  // Ends the run after its last slice: " END PL/0" when the program is
  // finished; a budget used up prints its message and stops.
  void finish(Halt how);
  // The machine's whole run: start, one slice of the step budget, finish.
  void run_program();
  // Tells the observer that the run reached its end, with the final state.
  void ended_normally();

  int errors() const { return st_->rd.err; }
  bool has_state() const { return st_ != nullptr; }
  RUNSTATE& state() { return *st_; }
  const RUNSTATE& state() const { return *st_; }

 private:
  class Reporter : public ErrorListener {
   public:
    explicit Reporter(SessionCore& core) : core_(core) {}
    void reported(const REPORT& r) override;

   private:
    SessionCore& core_;
  };

  void make_state();
  // Where the machine is: the source of the instruction it executed last.
  SOURCEPOS instruction_place() const;
  int stopped(const Stop& s);
  int out_of_memory();
  int ended(int status);
  Ending ending() const;

  Platform& platform_;
  SessionOptions options_;
  Reporter reporter_{*this};
  // The output on its way to the platform's console: the stored values
  // alone when asked, within the output limit.
  OutputLimit limited_;
  StoredValues values_{limited_};
  Console con_;
  std::unique_ptr<RUNSTATE> st_;

  // What the last guard came to: the status its steps or its stop gave,
  // and the exit status after the console was written out.
  int cause_ = STATUS_OK;
  int status_ = STATUS_OK;
  REPORT stop_;             // the stop told, see SessionResult::stop
  REPORT shown_stop_;       // the same in the program's words
  int compile_errors_ = 0;  // the numbered errors when the machine started
  int warnings_ = 0;
  bool reached_end_ = false;  // ended_normally was told
  std::vector<FINALVALUE> final_;
};

template <class Steps>
int SessionCore::guard(Steps steps) {
  int status;
  try {
    if (st_ == nullptr) make_state();
    status = steps();
  } catch (const Stop& s) {
    status = stopped(s);
  } catch (const std::bad_alloc&) {
    status = out_of_memory();
  }
  return ended(status);
}

// The classic session: the prompt, the typed name, then the file. Returns
// how it ended, with the exit status; never ends the process itself.
SessionResult run(Platform& platform, const SessionOptions& options = {});

// The same session for the named file, as if its name had been typed: no
// prompt, and standard input is not read.
SessionResult run_file(Platform& platform, const std::string& name,
                       const SessionOptions& options = {});
// The same, and then look is shown the state that the session left, the
// compiled code, the table and the machine, however the session ended
// (unless memory ran out before there was one).
SessionResult run_file(Platform& platform, const std::string& name, const SessionOptions& options,
                       const std::function<void(const RUNSTATE&)>& look);

}  // namespace pl0

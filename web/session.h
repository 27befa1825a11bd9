// web/session.h: one program in the playground. It takes the steps of pl0's
// own session (driver/run.h) on a source held in memory, so it compiles
// exactly as pl0 does (the same transcript, the same TAB.SYM), then runs
// the program whole in slices, so that the page can stop it between two,
// or steps it one instruction at a time, keeping a history of machine
// states to step back through, and stops at breakpoints. It keeps every
// error and fatal stop with its place in the source, as pl0run reports
// them. It watches every compilation (scanner/watch.h) and keeps what the
// compiler did, step by step, for the page to step through, and the
// blocks it made, so that the page can name each frame and cell.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/platform.h"
#include "compiler/code.h"
#include "compiler/table.h"
#include "driver/result.h"
#include "driver/run.h"
#include "driver/text_platform.h"
#include "interpreter/interpret.h"
#include "scanner/watch.h"

namespace pl0 {

// The world of one session: the console collected in a string, TAB.SYM in
// a string, the source read from a string.
class SessionPlatform : public TextPlatform, public Sink {
 public:
  std::string out;     // the console, as the program printed it
  std::string tabsym;  // TAB.SYM
  std::string source;

  // Empties everything for a new compilation of src.
  void reset(const std::string& src);
  int write(const char* data, std::size_t n) override {
    out.append(data, n);
    return 0;
  }
  // The page takes the transcript when a slice of the run ends, so the
  // console never has to write out what waits: the clock stands still.
  Sink& console() override { return *this; }
  int open_listing() override {
    tabsym.clear();
    return 0;
  }
  int write_listing(const char* data, std::size_t n) override {
    tabsym.append(data, n);
    return 0;
  }
};

// What a session is doing.
// ORDER PHASES: the page takes the names from this list (a generated
// module), so a new phase is named there too.
//   compiled_with_errors  listed, not run
//   ready                 compiled, the machine not started
//   running               started; p, b, t and s are the machine's
//   finished              ended: status tells how
#define PL0_PHASE_LIST(X) X(compiled_with_errors) X(ready) X(running) X(finished)
// Why continue_to stopped. ORDER PAUSES, as above.
#define PL0_PAUSE_LIST(X) X(finished) X(breakpoint) X(budget)

// What the compiler did at one step of a compilation. ORDER WATCH, as
// above; each is a hook of scanner/watch.h but error, a numbered error
// reported.
#define PL0_WATCH_LIST(X) \
  X(read) X(entered) X(filled) X(emitted) X(fixed) X(recovering) X(recovered) X(error)

#define PL0_ENUMERATOR(x) x,
enum class Phase : int { PL0_PHASE_LIST(PL0_ENUMERATOR) };
enum class Pause : int { PL0_PAUSE_LIST(PL0_ENUMERATOR) };
enum class Watch : int { PL0_WATCH_LIST(PL0_ENUMERATOR) };
#undef PL0_ENUMERATOR

// One step of a compilation, with what it is about as it stood then:
//   read        n the symbol (SYMBOL), from and to its first column and
//               the column after it, text its spelling in the source
//   entered     n the index in the table, entry the entry made
//   filled      n the index, entry with its code address and size
//   emitted     n the code index, code the instruction
//   fixed       n the code index, code the jump with its target
//   recovering  stop the symbols skipped to, bit s for the symbol s
//   recovered   nothing: the current symbol is one of stop
//   error       n the error number, from its place
struct WATCHSTEP {
  Watch kind;
  int n = 0;
  SOURCEPOS from, to;
  std::string text;
  TABENTRY entry{};
  INSTRUCTION code{};
  std::uint32_t stop = 0;
};

// A block as the compiler made it, for naming the frames of a run: the
// procedure's name (empty for the main program) and the level of its
// body, the code of its body from its ing at begin to its ret at end (-1
// while unknown), the block that declares it (an index in blocks(), -1 for
// the main program), the size of its frame and its variables with their
// addresses in the frame. The end and the declaring block are the code's
// shape (compiler/shape.h).
struct BLOCK {
  struct VARIABLE {
    std::string name;
    int adr;
  };
  std::string name;
  int level = 0;
  int begin = 0, end = -1, parent = -1, size = 0;
  std::vector<VARIABLE> variables;
};

// One message of the session, as pl0run writes it on standard error: a
// numbered error (n > 0) in the words of its condition, at the marked
// symbol or, while running, at the instruction that failed; the source's
// early end (n == 0, kind incomplete) with what was awaited; a warning
// (n == 0); or a fatal stop (n == 0) with its message, at the line being
// read or the instruction executed last. An error or warning keeps its
// report as the library made it (diagnostics/report.h): the likely fix,
// the note on the construct left open, and what the folding of one slip's
// reports reads; a stop keeps an empty one.
struct DIAGNOSTIC {
  int n;
  SOURCEPOS at;  // line 0: no place; column 0: only the line
  bool running;
  std::string text;
  KIND kind;
  REPORT report;
};

class Session : private RunObserver, private CompileWatch, private Tracer {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Compiles source as pl0 compiles the file name typed at its prompt.
  // The transcript starts with the prompt (the typed name is not echoed).
  void compile(const std::string& name, const std::string& source);

  // Runs at most steps instructions (at least one), starting the machine
  // first when it is ready. Keeps no history: this is the whole run. Once
  // the step limit is used up (the machine counts every step), the run
  // ends as pl0run's --max-steps ends it, with status 124.
  Phase run(unsigned long steps);
  // The most instructions a whole run executes, the step budget of run();
  // 0, the start, for no limit. Stepping has none. Set it before the
  // compilation, which tells it to the session's result.
  void set_step_limit(unsigned long steps) { step_limit_ = steps; }
  // One instruction, keeping the state before it for back().
  Phase step();
  // Back to the state before the last step; false when there is none.
  bool back();
  // Steps until the next instruction carries a breakpoint, or starts a
  // source line that carries one, or the run ends, or steps are done.
  Pause continue_to(unsigned long steps);

  void set_breakpoint(int index, bool on);
  void set_line_breakpoint(int line, bool on);
  // The place in the source that instruction index comes from (the
  // compiler's own record); line 0 when there is no such instruction.
  SOURCEPOS place_of(int index) const;

  Phase phase() const { return phase_; }
  // How the session stands (driver/result.h): what ended it, the exit
  // status as pl0 gives it and as pl0run reports it (4 after compile
  // errors, 5 after an error while running, 124 at the step limit), and
  // the words for it, kept until the next call.
  SessionResult result() const { return core_->result(); }
  int status() const { return result().status; }
  int reported_status() const { return result().reported; }
  const RESULTWORDS& words() const;
  const MACHINE& machine() const { return core_->state().vm; }
  const CODESTORE& store() const { return core_->state().store; }
  // What the program printed, from byte transcript_base() of it on.
  const std::string& transcript() const { return pf_.out; }
  std::size_t transcript_base() const { return out_base_; }
  const std::string& tabsym() const { return pf_.tabsym; }
  const std::vector<DIAGNOSTIC>& diagnostics() const { return diagnostics_; }
  std::size_t history() const { return history_.size(); }
  // The instructions the machine executed since it started.
  std::uint64_t steps_done() const { return machine().steps; }
  // Drops the transcript delivered so far (runs that print forever).
  void drop_transcript() { forget_output(pf_.out.size()); }
  // The identifier table as the compilation left it; entries 1..txpom.
  const IDTABLE& table() const { return core_->state().tab; }
  // The steps of the last compilation, the first WATCH_MAX of them.
  const std::vector<WATCHSTEP>& watch_steps() const { return watch_; }
  // The blocks of the last compilation, in the order their bodies begin.
  const std::vector<BLOCK>& blocks() const { return blocks_; }
  // The block whose body holds code index, or -1.
  int block_of(int index) const;
  // The name of the variable that instruction index stores into, as the
  // source spells it at the sto's place; empty for another instruction,
  // or when the compilation's steps kept no symbol there.
  // Whether the runs of the next compilation keep the sto of each value
  // stored (stored()), for the page's named view; off by default, since it
  // makes every instruction a step of the reference loop.
  void set_naming(bool on) { naming_ = on; }
  std::string_view target_of(int index) const;
  // The code index of the sto of each value stored in this run, as many
  // as STORED_MAX, in the order the values were printed; and how many
  // values were stored, also past those kept.
  const std::vector<std::int32_t>& stored() const { return stored_; }
  unsigned long stored_count() const { return stored_count_; }

  // The most states kept for stepping back; the oldest go first.
  static constexpr std::size_t HISTORY_MAX = 20000;
  // The most steps of a compilation kept: a source of that many symbols is
  // far beyond what the code store holds, so only errors reach it.
  static constexpr std::size_t WATCH_MAX = 50000;
  // The most of the transcript kept while stepping: past it the older half
  // goes, and with it every state to step back to that needs it.
  static constexpr std::size_t TRANSCRIPT_MAX = std::size_t{4} << 20;
  // The most stores whose sto is kept for naming the values printed.
  static constexpr std::size_t STORED_MAX = std::size_t{1} << 17;

 private:
  struct SNAPSHOT {
    MACHINE vm;
    std::size_t out_len;  // from the start of everything printed
    std::size_t diagnostics;
    unsigned long stored;
    std::int16_t err;
    Phase phase;
  };

  // What the session core tells: every error, warning and stop becomes a
  // diagnostic.
  void error(const REPORT& r) override;
  void warning(const REPORT& r) override { error(r); }
  void compiled(int) override {}
  using CompileWatch::compiled;  // a statement's code, which the session does not follow
  void stopped(int status, bool running, SOURCEPOS at, const char* message) override;
  // A stop in the program's words, where pl0run places it.
  void stopped_report(int status, const REPORT& r, bool running, SOURCEPOS /*at*/,
                      const char* /*message*/) override {
    stopped(status, running, r.at, r.message.c_str());
  }
  // What the compiler tells (scanner/watch.h): each becomes a step.
  void read() override;
  void entered(int tx) override;
  void filled(int tx) override;
  void emitted(int cx) override;
  void fixed(int cx) override;
  void recovering(const SYMSET& stop) override;
  void recovered() override;
  void watched(WATCHSTEP step);
  // What the machine tells of each instruction: a sto's index is kept.
  void traced(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
              SOURCEPOS where) override;

  // A new session core on the platform, told to this session.
  std::unique_ptr<SessionCore> new_core();
  void start();
  // One call of the machine, with the run's ends turned into the phase.
  void execute_some(unsigned long steps);
  bool breaks_at(int p, int from) const;
  // Drops the first n bytes of the transcript, and the states that need them.
  void forget_output(std::size_t n);

  SessionPlatform pf_;
  std::unique_ptr<SessionCore> core_;  // made anew for every compilation
  Phase phase_ = Phase::finished;
  unsigned long step_limit_ = 0;
  std::size_t out_base_ = 0;  // bytes dropped from the transcript's front
  std::deque<SNAPSHOT> history_;
  std::vector<DIAGNOSTIC> diagnostics_;
  bool compiling_ = false;
  std::vector<WATCHSTEP> watch_;
  std::vector<BLOCK> blocks_;
  std::vector<std::string> targets_;  // by code index, the sto's variable
  std::vector<std::int32_t> stored_;
  unsigned long stored_count_ = 0;
  bool naming_ = false;            // see set_naming
  std::vector<bool> breaks_;       // by instruction index
  std::vector<bool> line_breaks_;  // by source line
  mutable RESULTWORDS words_;
};

}  // namespace pl0

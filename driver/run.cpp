#include "driver/run.h"

#include <memory>
#include <string>

#include "base/status.h"
#include "base/stop.h"
#include "diagnostics/errors.h"
#include "driver/final_state.h"
#include "driver/stop_words.h"
#include "interpreter/interpret.h"
#include "listing/listing.h"

namespace pl0 {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one whitespace-delimited word from standard input into zdrojak.
// Returns false at the end of the input before any word.
bool read_typed_name(Platform& platform, Console& con, std::string& zdrojak) {
  char buf[4096];
  long len = 0, pos = 0;
  bool in_word = false;
  for (;;) {
    if (pos == len) {
      len = platform.read_stdin(buf, sizeof buf);
      pos = 0;
      // A failed read counts as the end of the input, and a word cut off by the end is still a
      // name.
      if (len <= 0) return in_word;
    }
    char c = buf[pos++];
    if (is_space(c)) {
      if (in_word) return true;
      continue;
    }
    // Tested before the append, so a name of exactly FILE_NAME_MAX characters passes.
    if (zdrojak.size() == FILE_NAME_MAX) {
      fatal(con, STATUS_NO_FILE, "file name too long (more than %zu characters)\n", FILE_NAME_MAX);
    }
    zdrojak += c;
    in_word = true;
  }
}

}  // namespace

const char* error_text(int n) {
  const char* meaning = error_meaning(n);
  return meaning != nullptr ? meaning : "unknown error";
}

void compile(RUNSTATE& st, bool listing) {
  SCANNER& sc = st.sc;
  sc.init_ssym();
  st.sets.init();
  sc.getsym();

  SYMSET pom;
  nuluj(pom);
  sjednot(pom, st.sets.declbegsys);
  sjednot(pom, st.sets.statbegsys);
  pom.flag[period] = 1;
  st.parser.block(0, 0, pom);
  if (sc.sym != period) st.rd.error(9);

  if (!listing) return;
  listgencode(st.store, st.tabsym);
  listtabsym(st.tab, st.tabsym);
}

SessionCore::SessionCore(Platform& platform, const SessionOptions& options)
    : platform_(platform),
      options_(options),
      limited_(platform.console(), options.max_output),
      con_(options.values_only ? static_cast<Sink&>(values_) : limited_,
           platform.console_is_terminal(), platform) {}

void SessionCore::make_state() {
  st_ = std::make_unique<RUNSTATE>(platform_, con_);
  options_.made = &st_->made;
  if (options_.observer != nullptr) st_->rd.listener = &reporter_;
  st_->rd.watch = options_.watch;
  st_->parser.presets = options_.presets;
}

void SessionCore::prompt() {
  con_.put(PROMPT);
  con_.flush();
}

int SessionCore::read_name(std::string& name) {
  if (read_typed_name(platform_, con_, name)) return STATUS_OK;
  con_.begin_line();
  con_.put("no file name given\n");
  return STATUS_NO_FILE;
}

int SessionCore::open(const std::string& name) {
  // The listing comes first, so with PosixPlatform an old listing is already emptied when the
  // source turns out not to open.
  if (platform_.open_listing() != 0) {
    con_.put("\nCHYBA! Nepodarilo se otevrit soubor pro zapis tabulky symbolu...\n");
    return STATUS_NO_FILE;
  }
  if (platform_.open_source(name) != 0 || !st_->rd.zdroj.prime()) {
    con_.put("\nCHYBA! Nepodarilo se otevrit soubor se zdrojovym textem [");
    con_.put(name.data(), name.size());
    con_.put("]...\n");
    return STATUS_NO_FILE;
  }
  return STATUS_OK;
}

int SessionCore::compile() {
  RUNSTATE& st = *st_;
  {
    // With only the stored values shown, the echo and the code listed as
    // they are compiled would be dropped by the filter: they are not made.
    struct Quiet {
      Console& con;
      ~Quiet() { con.discard(false); }
    } quiet{con_};
    con_.discard(options_.values_only);
    pl0::compile(st, options_.listing);
  }
  int status = platform_.write_listing(st.tabsym.text.data(), st.tabsym.text.size()) == 0
                   ? STATUS_OK
                   : STATUS_OUTPUT;
  if (options_.observer != nullptr) options_.observer->compiled(st.rd.err);
  if (st.rd.err == 0) {
    con_.put("\nno error in PL/0 program\n");
  } else {
    con_.format("\n %2d error(s) in PL/0 program", st.rd.err);
  }
  return status;
}

void SessionCore::start() {
  st_->running = true;
  compile_errors_ = st_->rd.err;
  begin_run(st_->vm, con_);
}

Halt SessionCore::slice(unsigned long steps) {
  RUNSTATE& st = *st_;
  return execute(st.vm, st.store, con_, st.rd, options_, steps);
}

// Takes the Halt that the last slice answered.
void SessionCore::finish(Halt how) {
  end_run(how, con_);
  ended_normally();
}

void SessionCore::ended_normally() {
  final_ = final_state(st_->tab, st_->vm);
  reached_end_ = true;
  if (options_.observer != nullptr) options_.observer->finished(st_->tab, st_->vm);
}

void SessionCore::run_program() {
  RUNSTATE& st = *st_;
  st.running = true;
  compile_errors_ = st.rd.err;
  interpret(st.vm, st.store, con_, st.rd, options_);
  ended_normally();
}

SOURCEPOS SessionCore::instruction_place() const {
  // The machine's p is already past the instruction at work: with p at 8 the place is where[7]. A
  // p of 0 or one beyond the code gives no place.
  int k = st_->vm.p - 1;
  return k >= 0 && k < st_->store.cx ? st_->store.where[k] : SOURCEPOS{};
}

// A report of the machine is placed at the instruction that failed.
void SessionCore::Reporter::reported(const REPORT& r) {
  RunObserver& observer = *core_.options_.observer;
  const RUNSTATE& st = *core_.st_;
  if (r.kind == KIND::warning) {
    ++core_.warnings_;
    return observer.warning(r);
  }
  if (!st.running) return observer.error(r);
  REPORT at = r;
  at.running = true;
  st.rd.place(at, core_.instruction_place());
  observer.error(at);
}

int SessionCore::stopped(const Stop& s) {
  if (st_ == nullptr) return s.status;
  const RUNSTATE& st = *st_;
  stop_.running = st.running;
  stop_.at = st.running ? instruction_place() : SOURCEPOS{st.rd.lineno, 0};
  stop_.message = s.message;
  // The machine's only stop with a message is its stack's overflow; the
  // compiler's fatal stops stand at the symbol being compiled.
  bool overflow = st.running && s.status == STATUS_FATAL && s.message[0] != '\0';
  shown_stop_ = stop_report(st, stop_.at, s.message, overflow, s.status == STATUS_FATAL);
  if (options_.observer != nullptr) {
    options_.observer->stopped_report(s.status, shown_stop_, stop_.running, stop_.at, s.message);
  }
  return s.status;
}

int SessionCore::out_of_memory() {
  try {
    // fatal leaves by throwing Stop, so both results come from the handler.
    fatal(con_, STATUS_MEMORY, "out of memory\n");
  } catch (const Stop& s) {  // the status, or the console's on its failure
    // Told like any stop with a message, where there is a state to place it.
    return s.status == STATUS_MEMORY ? stopped(s) : s.status;
  }
}

int SessionCore::ended(int status) {
  cause_ = status;
  int out = con_.flush_quietly();
  // A signal decides the status whichever way the run ended, also when
  // nothing polled for it (during compilation, or with no run at all).
  if (options_.interrupt != nullptr && *options_.interrupt != 0) {
    status_ = STATUS_SIGNAL_BASE + *options_.interrupt;
  } else {
    status_ = out != 0 ? out : status;
  }
  // After the run's own output, written out: the lines count towards the
  // output limit, and no values filter holds them back.
  if (options_.final_lines && reached_end_ && status_ == STATUS_OK) {
    std::string lines = final_lines(final_);
    status_ = limited_.write(lines.data(), lines.size());
  }
  return status_;
}

void SessionCore::rewind() {
  cause_ = status_ = STATUS_OK;
  stop_ = REPORT{};
  reached_end_ = false;
  final_.clear();
}

// What ended the session first: what its steps or its stop gave, else
// what writing out the console or a signal gave.
Ending SessionCore::ending() const {
  const int s = cause_ != STATUS_OK ? cause_ : status_;
  const bool running = st_ != nullptr && st_->running;
  const int errors = st_ != nullptr ? st_->rd.err : 0;
  const int compile_errors = running ? compile_errors_ : errors;
  switch (s) {
    case STATUS_OK:
      return reached_end_         ? Ending::end
             : compile_errors > 0 ? Ending::compile_errors
                                  : Ending::going;
    case STATUS_FATAL:
      // The 31st error stops without a message; the machine's only other
      // fatal stop is a stack overflow.
      return errors > ERROR_LIMIT ? Ending::error_limit : running ? Ending::stack : Ending::stopped;
    case STATUS_INCOMPLETE: return Ending::incomplete;
    case STATUS_OUTPUT_LIMIT: return Ending::output_limit;
    case STATUS_BUDGET: return Ending::step_limit;
    case STATUS_MEMORY: return Ending::memory;
    case STATUS_NO_FILE: return Ending::no_file;
    case STATUS_OUTPUT:
    case STATUS_PIPE: return Ending::unwritten;
    default: return s > STATUS_SIGNAL_BASE ? Ending::signal : Ending::unwritten;
  }
}

SessionResult SessionCore::result() const {
  SessionResult r;
  r.ended = ending();
  r.status = status_;
  r.running = st_ != nullptr && st_->running;
  const int errors = st_ != nullptr ? st_->rd.err : 0;
  const bool told = !stop_.message.empty();
  r.compile_errors = r.running ? compile_errors_ : errors;
  r.run_errors = r.running ? errors - compile_errors_ + (told && stop_.running ? 1 : 0) : 0;
  r.errors = errors + (told ? 1 : 0);
  r.warnings = warnings_;
  r.reported = reported_status(r.status, r.compile_errors, r.run_errors);
  r.stop = stop_;
  r.shown_stop = shown_stop_;
  r.max_steps = options_.step_budget;
  r.max_output = options_.max_output;
  if (reached_end_) r.final = final_;
  return r;
}

namespace {

// The steps of pl0 and pl0run once the name is known: open the files,
// compile, list, report and run.
int open_and_run(SessionCore& session, const std::string& name) {
  int status = session.open(name);
  if (status != STATUS_OK) return status;
  status = session.compile();
  // Compile errors skip the run but leave status as it is; reported_status is what turns their
  // count into a status.
  if (session.errors() == 0) session.run_program();
  return status;
}

}  // namespace

SessionResult run(Platform& platform, const SessionOptions& options) {
  SessionCore session(platform, options);
  session.guard([&] {
    session.prompt();
    std::string zdrojak;
    int status = session.read_name(zdrojak);
    return status != STATUS_OK ? status : open_and_run(session, zdrojak);
  });
  return session.result();
}

SessionResult run_file(Platform& platform, const std::string& name, const SessionOptions& options) {
  return run_file(platform, name, options, nullptr);
}

SessionResult run_file(Platform& platform, const std::string& name, const SessionOptions& options,
                       const std::function<void(const RUNSTATE&)>& look) {
  SessionCore session(platform, options);
  session.guard([&] { return open_and_run(session, name); });
  if (look && session.has_state()) look(session.state());
  return session.result();
}

}  // namespace pl0

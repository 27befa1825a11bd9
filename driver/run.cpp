#include "driver/run.h"

#include <memory>
#include <string>

#include "base/status.h"
#include "base/stop.h"
#include "diagnostics/errors.h"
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
      if (len <= 0) return in_word;
    }
    char c = buf[pos++];
    if (is_space(c)) {
      if (in_word) return true;
      continue;
    }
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

int reported_status(int status, int compile_errors, int run_errors) {
  if (status != STATUS_OK && status != STATUS_FATAL) return status;
  if (run_errors > 0) return STATUS_RUN_ERROR;
  if (compile_errors > 0 && (status == STATUS_OK || compile_errors > ERROR_LIMIT)) {
    return STATUS_COMPILE_ERRORS;
  }
  return status;
}

void compile(RUNSTATE& st) {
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

  listgencode(st.store, st.tabsym);
  listtabsym(st.tab, st.tabsym);
}

SessionCore::SessionCore(Platform& platform, const SessionOptions& options)
    : platform_(platform),
      options_(options),
      con_(platform.console(), platform.console_is_terminal(), platform) {}

void SessionCore::make_state() {
  st_ = std::make_unique<RUNSTATE>(platform_, con_);
  if (options_.observer != nullptr) st_->rd.listener = &reporter_;
  st_->rd.watch = options_.watch;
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
  pl0::compile(st);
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
  begin_run(st_->vm, con_);
}

Halt SessionCore::slice(unsigned long steps) {
  RUNSTATE& st = *st_;
  return execute(st.vm, st.store, con_, st.rd, options_, steps);
}

void SessionCore::finish(Halt how) {
  end_run(how, con_);
  ended_normally();
}

void SessionCore::ended_normally() {
  if (options_.observer != nullptr) options_.observer->finished(st_->tab, st_->vm);
}

void SessionCore::run_program() {
  RUNSTATE& st = *st_;
  st.running = true;
  interpret(st.vm, st.store, con_, st.rd, options_);
  ended_normally();
}

SOURCEPOS SessionCore::instruction_place() const {
  int k = st_->vm.p - 1;
  return k >= 0 && k < st_->store.cx ? st_->store.where[k] : SOURCEPOS{};
}

// A report of the machine is placed at the instruction that failed.
void SessionCore::Reporter::reported(const REPORT& r) {
  RunObserver& observer = *core_.options_.observer;
  const RUNSTATE& st = *core_.st_;
  if (r.kind == KIND::warning) return observer.warning(r);
  if (!st.running) return observer.error(r);
  REPORT at = r;
  at.running = true;
  st.rd.place(at, core_.instruction_place());
  observer.error(at);
}

int SessionCore::stopped(const Stop& s) {
  if (options_.observer != nullptr && st_ != nullptr) {
    const RUNSTATE& st = *st_;
    options_.observer->stopped(s.status, st.running,
                               st.running ? instruction_place() : SOURCEPOS{st.rd.lineno, 0},
                               s.message);
  }
  return s.status;
}

int SessionCore::out_of_memory() {
  try {
    fatal(con_, STATUS_MEMORY, "out of memory\n");
  } catch (const Stop& s) {  // the status, or the console's on its failure
    // Told like any stop with a message, where there is a state to place it.
    return s.status == STATUS_MEMORY ? stopped(s) : s.status;
  }
}

int SessionCore::ended(int status) {
  int out = con_.flush_quietly();
  // A signal decides the status whichever way the run ended, also when
  // nothing polled for it (during compilation, or with no run at all).
  if (options_.interrupt != nullptr && *options_.interrupt != 0) {
    return STATUS_SIGNAL_BASE + *options_.interrupt;
  }
  return out != 0 ? out : status;
}

namespace {

// The steps of pl0 and pl0run once the name is known: open the files,
// compile, list, report and run.
int open_and_run(SessionCore& session, const std::string& name) {
  int status = session.open(name);
  if (status != STATUS_OK) return status;
  status = session.compile();
  if (session.errors() == 0) session.run_program();
  return status;
}

}  // namespace

int run(Platform& platform, const SessionOptions& options) {
  SessionCore session(platform, options);
  return session.guard([&] {
    session.prompt();
    std::string zdrojak;
    int status = session.read_name(zdrojak);
    return status != STATUS_OK ? status : open_and_run(session, zdrojak);
  });
}

int run_file(Platform& platform, const std::string& name, const SessionOptions& options) {
  SessionCore session(platform, options);
  return session.guard([&] { return open_and_run(session, name); });
}

}  // namespace pl0

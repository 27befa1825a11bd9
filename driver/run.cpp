#include "driver/run.h"

#include <memory>
#include <new>
#include <string>

#include "base/status.h"
#include "base/stop.h"
#include "compiler/parser.h"
#include "interpreter/interpret.h"
#include "listing/listing.h"

namespace pl0 {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one whitespace-delimited word from standard input into zdrojak.
// Returns false at the end of the input before any word.
bool read_name(Platform& platform, Console& con, std::string& zdrojak) {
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

void compile(RUNSTATE& st) {
  SOURCEREADER& rd = st.rd;
  SCANNER& sc = st.sc;
  sc.init_ssym();
  st.sets.init();
  rd.ll = 0;
  st.store.cx = 0;
  rd.cc = 0;
  rd.err = 0;
  rd.ch = ' ';
  sc.getsym();

  SYMSET pom;
  nuluj(pom);
  sjednot(pom, st.sets.declbegsys);
  sjednot(pom, st.sets.statbegsys);
  pom.flag[period] = 1;
  PARSER parser{sc, st.tab, st.store, st.sets};
  parser.block(0, 0, pom);
  if (sc.sym != period) rd.error(9);

  listgencode(st.store, st.tabsym);
  listtabsym(st.tab, st.tabsym);
}

namespace {

// The steps of a session after the name is known: open the files, compile,
// list, report and run.
int session(Platform& platform, const SessionOptions& options, Console& con, RUNSTATE& st,
            const std::string& zdrojak) {
  SOURCEREADER& rd = st.rd;
  if (!platform.open_listing()) {
    con.put("\nCHYBA! Nepodarilo se otevrit soubor pro zapis tabulky symbolu...\n");
    return STATUS_NO_FILE;
  }
  if (!platform.open_source(zdrojak) || !rd.zdroj.prime()) {
    con.put("\nCHYBA! Nepodarilo se otevrit soubor se zdrojovym textem [");
    con.put(zdrojak.data(), zdrojak.size());
    con.put("]...\n");
    return STATUS_NO_FILE;
  }

  compile(st);
  int status = platform.write_listing(st.tabsym.text.data(), st.tabsym.text.size());
  if (options.observer != nullptr) options.observer->compiled(rd.err);

  if (rd.err == 0) {
    con.put("\nno error in PL/0 program\n");
    st.running = true;
    interpret(st.vm, st.store, con, rd, options);
    if (options.observer != nullptr) options.observer->finished(st.tab, st.vm);
  } else {
    con.format("\n %2d error(s) in PL/0 program", rd.err);
  }
  return status;
}

// The classic session: the prompt and the typed name first.
int compile_and_run(Platform& platform, const SessionOptions& options, Console& con, RUNSTATE& st) {
  std::string zdrojak;
  con.put(PROMPT);
  con.flush();
  if (!read_name(platform, con, zdrojak)) {
    con.begin_line();
    con.put("no file name given\n");
    return STATUS_NO_FILE;
  }
  return session(platform, options, con, st, zdrojak);
}

// Where the machine is: the source of the instruction it executed last.
SOURCEPOS instruction_place(const RUNSTATE& st) {
  int k = st.vm.p - 1;
  return k >= 0 && k < st.store.cx ? st.store.where[k] : SOURCEPOS{};
}

// Hands every numbered error to the observer with its place.
class Reporter : public ErrorListener {
 public:
  Reporter(RunObserver& observer, const RUNSTATE& st) : observer_(observer), st_(st) {}
  void reported(int n) override {
    observer_.error(n, st_.running ? instruction_place(st_) : st_.sc.place(), st_.running);
  }

 private:
  RunObserver& observer_;
  const RUNSTATE& st_;
};

// Makes the state of one run, wires it, runs body and turns every way out
// into an exit status, with the console flushed.
template <class Body>
int guarded(Platform& platform, const SessionOptions& options, Body body) {
  Console con(platform.console(), platform.console_is_terminal(), platform);
  std::unique_ptr<RUNSTATE> state;
  std::unique_ptr<Reporter> reporter;
  int status;
  try {
    state = std::make_unique<RUNSTATE>(platform, con);
    RUNSTATE& st = *state;
    if (options.observer != nullptr) {
      reporter = std::make_unique<Reporter>(*options.observer, st);
      st.rd.listener = reporter.get();
    }
    status = body(con, st);
  } catch (const Stop& s) {
    status = s.status;
    if (options.observer != nullptr && state != nullptr) {
      const RUNSTATE& st = *state;
      options.observer->stopped(status, st.running,
                                st.running ? instruction_place(st) : SOURCEPOS{st.rd.lineno, 0},
                                s.message);
    }
  } catch (const std::bad_alloc&) {
    try {
      fatal(con, STATUS_MEMORY, "out of memory\n");
    } catch (const Stop& s) {  // the status, or the console's on its failure
      status = s.status;
    }
  }
  int out = con.flush_quietly();
  // A signal decides the status whichever way the run ended, also when
  // nothing polled for it (during compilation, or with no run at all).
  if (options.interrupt != nullptr && *options.interrupt != 0) {
    return STATUS_SIGNAL_BASE + *options.interrupt;
  }
  return out != 0 ? out : status;
}

}  // namespace

int run(Platform& platform, const SessionOptions& options) {
  return guarded(platform, options, [&](Console& con, RUNSTATE& st) {
    return compile_and_run(platform, options, con, st);
  });
}

int run_file(Platform& platform, const std::string& name, const SessionOptions& options) {
  return guarded(platform, options, [&](Console& con, RUNSTATE& st) {
    return session(platform, options, con, st, name);
  });
}

}  // namespace pl0

#include "web/session.h"

#include <algorithm>
#include <cstring>

#include "base/limits.h"
#include "base/status.h"
#include "base/stop.h"
#include "compiler/parser.h"

namespace pl0 {

long SessionPlatform::read_source(char* buf, std::size_t cap) {
  std::size_t n = std::min(cap, source.size() - pos_);
  std::memcpy(buf, source.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

void SessionPlatform::reset(const std::string& src) {
  out.clear();
  tabsym.clear();
  source = src;
  pos_ = 0;
}

Session::Session()
    : con_(std::make_unique<Console>(pf_, false, pf_)),
      st_(std::make_unique<RUNSTATE>(pf_, *con_)) {}

void Session::compile(const std::string& name, const std::string& source) {
  (void)name;  // the typed name decides nothing once the file is open
  pf_.reset(source);
  st_.reset();
  con_ = std::make_unique<Console>(pf_, false, pf_);
  st_ = std::make_unique<RUNSTATE>(pf_, *con_);
  history_.clear();
  diagnostics_.clear();
  steps_done_ = 0;
  status_ = STATUS_OK;
  RUNSTATE& st = *st_;
  SOURCEREADER& rd = st.rd;
  Console& con = *con_;
  rd.listener = &reporter_;

  // The same order as pl0's own run: prompt, listing, source, compile.
  phase_ = Phase::finished;
  try {
    con.put(PROMPT);
    pf_.open_listing();
    pf_.open_source(name);
    rd.zdroj.prime();
    pl0::compile(st);
    pf_.write_listing(st.tabsym.text.data(), st.tabsym.text.size());

    if (rd.err == 0) {
      con.put("\nno error in PL/0 program\n");
      phase_ = Phase::ready;
    } else {
      con.format("\n %2d error(s) in PL/0 program", rd.err);
      phase_ = Phase::compiled_with_errors;
    }
  } catch (const Stop& s) {
    stopped(s);
  }
  con.flush_quietly();
  breaks_.assign(CODE_SIZE, false);
  line_breaks_.assign(static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n')) + 2,
                      false);
}

void Session::Reporter::reported(const REPORT& r) {
  bool running = s_.phase_ == Phase::running;
  s_.diagnostics_.push_back(
      DIAGNOSTIC{r.n, running ? s_.instruction_place() : r.at, running, r.message, r.kind});
}

SOURCEPOS Session::instruction_place() const {
  int k = st_->vm.p - 1;
  return k >= 0 && k < st_->store.cx ? st_->store.where[k] : SOURCEPOS{};
}

// A stop ends the session; one with a message is a diagnostic of its own.
void Session::stopped(const Stop& s) {
  status_ = s.status;
  bool running = phase_ == Phase::running;
  phase_ = Phase::finished;
  if (s.message[0] == '\0') return;
  // The source's early end is a diagnostic already, with what was awaited.
  if (!diagnostics_.empty() && diagnostics_.back().kind == KIND::incomplete) return;
  SOURCEPOS at = running ? instruction_place() : SOURCEPOS{st_->rd.lineno, 0};
  diagnostics_.push_back(DIAGNOSTIC{0, at, running, s.message, KIND::error});
}

void Session::start() {
  con_->put("START PL/0\n");
  st_->vm.start();
  phase_ = Phase::running;
}

void Session::execute_some(unsigned long steps) {
  RUNSTATE& st = *st_;
  const RunOptions options;
  try {
    if (phase_ == Phase::ready) start();
    if (execute(st.vm, st.store, *con_, st.rd, options, steps) == Halt::finished) {
      con_->put(" END PL/0\n");
      phase_ = Phase::finished;
    }
  } catch (const Stop& s) {
    stopped(s);
  }
  con_->flush_quietly();
}

Phase Session::run(unsigned long steps) {
  if (phase_ != Phase::ready && phase_ != Phase::running) return phase_;
  execute_some(steps == 0 ? 1 : steps);
  return phase_;
}

Phase Session::step() {
  if (phase_ != Phase::ready && phase_ != Phase::running) return phase_;
  if (history_.size() == HISTORY_MAX) history_.pop_front();
  history_.push_back(
      SNAPSHOT{st_->vm, pf_.out.size(), diagnostics_.size(), st_->rd.err, phase_, status_});
  // Starting the machine prints "START PL/0" and is a step of its own,
  // so that the first instruction can be seen before it runs.
  if (phase_ == Phase::ready) {
    start();
    con_->flush_quietly();
  } else {
    execute_some(1);
    ++steps_done_;
  }
  return phase_;
}

bool Session::back() {
  if (history_.empty()) return false;
  const SNAPSHOT& s = history_.back();
  if (s.phase == Phase::running) --steps_done_;
  st_->vm = s.vm;
  pf_.out.resize(s.out_len);
  diagnostics_.resize(s.diagnostics);
  st_->rd.err = s.err;
  phase_ = s.phase;
  status_ = s.status;
  history_.pop_back();
  return true;
}

bool Session::breaks_at(int p, int from) const {
  if (p >= 0 && p < CODE_SIZE && breaks_[static_cast<std::size_t>(p)]) return true;
  int line = place_of(p).line;
  return line > 0 && line != place_of(from).line &&
         static_cast<std::size_t>(line) < line_breaks_.size() &&
         line_breaks_[static_cast<std::size_t>(line)];
}

Pause Session::continue_to(unsigned long steps) {
  for (unsigned long k = 0; k < steps; ++k) {
    int from = st_->vm.p;
    if (step() != Phase::running) return Pause::finished;
    if (breaks_at(st_->vm.p, from)) return Pause::breakpoint;
  }
  return Pause::budget;
}

void Session::set_breakpoint(int index, bool on) {
  if (index >= 0 && index < CODE_SIZE) breaks_[static_cast<std::size_t>(index)] = on;
}

void Session::set_line_breakpoint(int line, bool on) {
  if (line > 0 && static_cast<std::size_t>(line) < line_breaks_.size()) {
    line_breaks_[static_cast<std::size_t>(line)] = on;
  }
}

SOURCEPOS Session::place_of(int index) const {
  if (index < 0 || index >= st_->store.cx) return SOURCEPOS{};
  return st_->store.where[index];
}

}  // namespace pl0

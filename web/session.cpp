#include "web/session.h"

#include <algorithm>
#include <cstring>

#include "base/limits.h"
#include "base/status.h"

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

std::unique_ptr<SessionCore> Session::new_core() {
  SessionOptions options;  // the machine unlimited: the page stops it between slices
  options.observer = this;
  return std::make_unique<SessionCore>(pf_, options);
}

// The state is made at once, so that the machine and the code store can be
// read before the first compilation.
Session::Session() : core_(new_core()) {
  core_->guard([] { return STATUS_OK; });
}

void Session::compile(const std::string& name, const std::string& source) {
  pf_.reset(source);
  core_.reset();
  core_ = new_core();
  history_.clear();
  out_base_ = 0;
  diagnostics_.clear();
  steps_done_ = 0;

  // The steps of pl0's own session, without reading the typed name: the
  // prompt, the listing and the source, the compilation.
  phase_ = Phase::finished;
  status_ = core_->guard([&] {
    core_->prompt();
    int status = core_->open(name);
    if (status != STATUS_OK) return status;
    status = core_->compile();
    phase_ = core_->errors() == 0 ? Phase::ready : Phase::compiled_with_errors;
    return status;
  });
  breaks_.assign(CODE_SIZE, false);
  line_breaks_.assign(static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n')) + 2,
                      false);
}

void Session::error(int n, SOURCEPOS at, bool running) {
  diagnostics_.push_back(DIAGNOSTIC{n, at, running, error_text(n)});
}

// A stop ends the session; one with a message is a diagnostic of its own.
void Session::stopped(int, bool running, SOURCEPOS at, const char* message) {
  phase_ = Phase::finished;
  if (message[0] != '\0') diagnostics_.push_back(DIAGNOSTIC{0, at, running, message});
}

void Session::start() {
  core_->start();
  phase_ = Phase::running;
}

void Session::execute_some(unsigned long steps) {
  status_ = core_->guard([&] {
    if (phase_ == Phase::ready) start();
    Halt how = core_->slice(steps);
    if (how == Halt::finished) {
      core_->finish(how);
      phase_ = Phase::finished;
    }
    return STATUS_OK;
  });
}

Phase Session::run(unsigned long steps) {
  if (phase_ != Phase::ready && phase_ != Phase::running) return phase_;
  execute_some(steps == 0 ? 1 : steps);
  return phase_;
}

Phase Session::step() {
  if (phase_ != Phase::ready && phase_ != Phase::running) return phase_;
  if (history_.size() == HISTORY_MAX) history_.pop_front();
  if (pf_.out.size() > TRANSCRIPT_MAX) forget_output(pf_.out.size() - TRANSCRIPT_MAX / 2);
  const RUNSTATE& st = core_->state();
  history_.push_back(
      SNAPSHOT{st.vm, out_base_ + pf_.out.size(), diagnostics_.size(), st.rd.err, phase_, status_});
  // Starting the machine prints "START PL/0" and is a step of its own,
  // so that the first instruction can be seen before it runs.
  if (phase_ == Phase::ready) {
    status_ = core_->guard([&] {
      start();
      return STATUS_OK;
    });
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
  RUNSTATE& st = core_->state();
  st.vm = s.vm;
  pf_.out.resize(s.out_len - out_base_);
  diagnostics_.resize(s.diagnostics);
  st.rd.err = s.err;
  phase_ = s.phase;
  status_ = s.status;
  history_.pop_back();
  return true;
}

void Session::forget_output(std::size_t n) {
  pf_.out.erase(0, n);
  out_base_ += n;
  while (!history_.empty() && history_.front().out_len < out_base_) history_.pop_front();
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
    int from = machine().p;
    if (step() != Phase::running) return Pause::finished;
    if (breaks_at(machine().p, from)) return Pause::breakpoint;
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
  const CODESTORE& code = store();
  if (index < 0 || index >= code.cx) return SOURCEPOS{};
  return code.where[index];
}

}  // namespace pl0

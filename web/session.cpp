#include "web/session.h"

#include <algorithm>
#include <cstring>

#include "base/limits.h"
#include "base/status.h"
#include "compiler/shape.h"
#include "diagnostics/symset.h"

namespace pl0 {

void SessionPlatform::reset(const std::string& src) {
  out.clear();
  tabsym.clear();
  source = src;
  set_text(source);
}

std::unique_ptr<SessionCore> Session::new_core() {
  SessionOptions options;  // the machine unlimited: the page stops it between slices
  options.observer = this;
  options.watch = this;
  // Naming the values stored takes each instruction, which sends the run to
  // the reference loop; without it the run goes on the fastest loop.
  options.tracer = naming_ ? this : nullptr;
  options.step_budget = step_limit_;  // where run() ends a whole run, for the result's words
  return std::make_unique<SessionCore>(pf_, options);
}

// The state is made at once, so that the machine and the code store can be
// read before the first compilation.
Session::Session() {
  core_ = new_core();
  core_->guard([] { return STATUS_OK; });
}

void Session::compile(const std::string& name, const std::string& source) {
  pf_.reset(source);
  core_.reset();
  core_ = new_core();
  history_.clear();
  out_base_ = 0;
  diagnostics_.clear();
  watch_.clear();
  blocks_.clear();
  targets_.assign(CODE_SIZE, {});
  stored_.clear();
  stored_count_ = 0;

  // The steps of pl0's own session, without reading the typed name: the
  // prompt, the listing and the source, the compilation.
  phase_ = Phase::finished;
  compiling_ = true;
  core_->guard([&] {
    core_->prompt();
    int status = core_->open(name);
    if (status != STATUS_OK) return status;
    status = core_->compile();
    phase_ = core_->errors() == 0 ? Phase::ready : Phase::compiled_with_errors;
    return status;
  });
  compiling_ = false;
  // Each block's body as the code's shape has it: where it ends, and the
  // block that declares it.
  const SHAPE shape = shape_of({store().code, static_cast<std::size_t>(store().cx)});
  auto block_at = [&](int begin) {
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
      if (blocks_[k].begin == begin) return static_cast<int>(k);
    }
    return -1;
  };
  for (BLOCK& b : blocks_) {
    for (const BODY& body : shape.bodies) {
      if (body.begin != b.begin) continue;
      b.end = body.end;
      if (body.parent >= 0)
        b.parent = block_at(shape.bodies[static_cast<std::size_t>(body.parent)].begin);
    }
  }
  breaks_.assign(CODE_SIZE, false);
  line_breaks_.assign(static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n')) + 2,
                      false);
}

void Session::error(const REPORT& r) {
  diagnostics_.push_back(DIAGNOSTIC{r.n, r.at, r.running, r.message, r.kind, r});
  if (compiling_ && r.kind == KIND::error && r.n > 0) {
    watched(WATCHSTEP{Watch::error, r.n, r.at, {}, {}, {}, {}, 0});
  }
}

void Session::watched(WATCHSTEP step) {
  if (watch_.size() < WATCH_MAX) watch_.push_back(std::move(step));
}

void Session::read() {
  const RUNSTATE& st = core_->state();
  const SYMPLACE& p = st.rd.symbol;  // the symbol, which the reader's line still holds
  SOURCEPOS from = st.rd.place_of(p);
  watched(WATCHSTEP{Watch::read,
                    st.sc.sym,
                    from,
                    {p.line, from.column + from.span, 0},
                    std::string(st.rd.spelling(p)),
                    {},
                    {},
                    0});
}

void Session::entered(int tx) {
  watched(WATCHSTEP{Watch::entered, tx, {}, {}, {}, table().TABLE[tx], {}, 0});
}

// The block of TABLE[tx] (0: the main program) has its body's address and
// its frame's size; its variables are those of its level entered since
// its procedure was, for the blocks nested in it are a level deeper.
void Session::filled(int tx) {
  const TABENTRY& e = table().TABLE[tx];
  watched(WATCHSTEP{Watch::filled, tx, {}, {}, {}, e, {}, 0});
  BLOCK b;
  b.name = tx == 0 ? "" : e.name.text;
  b.level = tx == 0 ? 0 : e.vp.level + 1;
  b.begin = e.vp.adr;
  b.size = e.vp.size;
  std::vector<BLOCK::VARIABLE> found;
  for (auto k = watch_.rbegin(); k != watch_.rend(); ++k) {
    if (k->kind != Watch::entered) continue;
    if (tx != 0 && k->n == tx && k->entry.kind == procedure) break;
    if (k->entry.kind == variable && k->entry.vp.level == b.level) {
      found.push_back({k->entry.name.text, k->entry.vp.adr});
    }
  }
  b.variables.assign(found.rbegin(), found.rend());
  blocks_.push_back(std::move(b));
}

// A sto is named by the symbol read at its place, the assignment's target:
// a few steps back, past the expression assigned.
void Session::emitted(int cx) {
  watched(WATCHSTEP{Watch::emitted, cx, {}, {}, {}, {}, store().code[cx], 0});
  if (cx < 0 || static_cast<std::size_t>(cx) >= targets_.size()) return;
  if (store().code[cx].f != sto) return;
  const SOURCEPOS at = place_of(cx);
  constexpr std::size_t LOOK_BACK = std::size_t{1} << 14;
  const std::size_t last = watch_.size() > LOOK_BACK ? watch_.size() - LOOK_BACK : 0;
  for (std::size_t k = watch_.size(); k > last; --k) {
    const WATCHSTEP& w = watch_[k - 1];
    if (w.kind == Watch::read && w.from.line == at.line && w.from.column == at.column) {
      targets_[static_cast<std::size_t>(cx)] = w.text;
      return;
    }
  }
}

std::string_view Session::target_of(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= targets_.size()) return {};
  return targets_[static_cast<std::size_t>(index)];
}

void Session::traced(unsigned long, int at, const INSTRUCTION& i, const MACHINE&, SOURCEPOS) {
  if (i.f != sto) return;
  if (stored_.size() < STORED_MAX) stored_.push_back(at);
  ++stored_count_;
}

void Session::fixed(int cx) {
  watched(WATCHSTEP{Watch::fixed, cx, {}, {}, {}, {}, store().code[cx], 0});
}

static_assert(SYMBOL_COUNT <= 31, "a stop set is told as the bits of one positive int");

void Session::recovering(const SYMSET& stop) {
  std::uint32_t bits = 0;
  for (int s = 0; s < SYMBOL_COUNT; ++s) {
    if (stop[static_cast<SYMBOL>(s)]) bits |= std::uint32_t{1} << s;
  }
  watched(WATCHSTEP{Watch::recovering, 0, {}, {}, {}, {}, {}, bits});
}

void Session::recovered() { watched(WATCHSTEP{Watch::recovered, 0, {}, {}, {}, {}, {}, 0}); }

int Session::block_of(int index) const {
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    const BLOCK& b = blocks_[k];
    if (index >= b.begin && index <= b.end) return static_cast<int>(k);
  }
  return -1;
}

// A stop ends the session; one with a message is a diagnostic of its own.
void Session::stopped(int, bool running, SOURCEPOS at, const char* message) {
  phase_ = Phase::finished;
  if (message[0] == '\0') return;
  // The source's early end is a diagnostic already, with what was awaited.
  if (!diagnostics_.empty() && diagnostics_.back().kind == KIND::incomplete) return;
  diagnostics_.push_back(DIAGNOSTIC{0, at, running, message, KIND::error, {}});
}

void Session::start() {
  core_->start();
  phase_ = Phase::running;
}

void Session::execute_some(unsigned long steps) {
  core_->guard([&] {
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
  if (steps == 0) steps = 1;
  // The machine counts the run's steps (none before it starts).
  const std::uint64_t done = phase_ == Phase::running ? machine().steps : 0;
  if (step_limit_ != 0)
    steps = static_cast<unsigned long>(std::min<std::uint64_t>(steps, step_limit_ - done));
  execute_some(steps);
  if (phase_ == Phase::running && step_limit_ != 0 && machine().steps == step_limit_) {
    core_->guard([&] {
      core_->finish(Halt::budget);
      return STATUS_OK;
    });
  }
  return phase_;
}

const RESULTWORDS& Session::words() const {
  words_ = pl0::words(core_->result());
  return words_;
}

Phase Session::step() {
  if (phase_ != Phase::ready && phase_ != Phase::running) return phase_;
  if (history_.size() == HISTORY_MAX) history_.pop_front();
  if (pf_.out.size() > TRANSCRIPT_MAX) forget_output(pf_.out.size() - TRANSCRIPT_MAX / 2);
  const RUNSTATE& st = core_->state();
  history_.push_back(SNAPSHOT{st.vm, out_base_ + pf_.out.size(), diagnostics_.size(), stored_count_,
                              st.rd.err, phase_});
  // Starting the machine prints "START PL/0" and is a step of its own,
  // so that the first instruction can be seen before it runs.
  if (phase_ == Phase::ready) {
    core_->guard([&] {
      start();
      return STATUS_OK;
    });
  } else {
    execute_some(1);
  }
  return phase_;
}

bool Session::back() {
  if (history_.empty()) return false;
  const SNAPSHOT& s = history_.back();
  RUNSTATE& st = core_->state();
  st.vm = s.vm;
  pf_.out.resize(s.out_len - out_base_);
  diagnostics_.resize(s.diagnostics);
  stored_count_ = s.stored;
  if (stored_.size() > s.stored) stored_.resize(s.stored);
  st.rd.err = s.err;
  phase_ = s.phase;
  core_->rewind();  // nothing has ended the run there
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

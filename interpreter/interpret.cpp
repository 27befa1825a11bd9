// interpreter/interpret.cpp: the reference loop, the machine as it is
// defined: fetch, execute by f, until p is 0. Every push and every frame is
// checked against the stack limit, so an overflow is found at the exact cell.
// After each instruction one place counts it, tells the tracer, stops at the
// end of the call's steps and hands the run back to a fast loop.
#include <cstdint>

#include "base/status.h"
#include "base/stop.h"
#include "interpreter/loops.h"
#include "interpreter/word.h"

namespace pl0 {

namespace {
const volatile std::sig_atomic_t no_signal = 0;
}

void overflow(Console& con) {
  fatal(con, STATUS_FATAL, "stack overflow (more than %d cells)\n", STACK_SIZE);
}

RUN::RUN(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors, const RunOptions& opt,
         unsigned long steps)
    : m(m),
      store(store),
      con(con),
      errors(errors),
      opt(opt),
      interrupt(opt.interrupt != nullptr ? opt.interrupt : &no_signal),
      made(opt.made),
      stop_at(steps != 0 ? m.steps + steps : UINT64_MAX) {}

void RUN::signalled() const { stop(STATUS_SIGNAL_BASE + *interrupt); }

void MACHINE::start() {
  p = 0;
  s[MAIN_BASE + FRAME_STATIC_LINK] = s[MAIN_BASE + FRAME_DYNAMIC_LINK] =
      s[MAIN_BASE + FRAME_RETURN_ADDRESS] = 0;
  t = 0;
  b = MAIN_BASE;
  steps = 0;
}

Exit RUN::reference(int room, const std::vector<bool>* rejoin) {
  std::int16_t* const s = m.s;
  int& p = m.p;
  int& b = m.b;
  int& t = m.t;
  auto push = [&](int v) {
    if (t == TOP) overflow(con);
    s[++t] = static_cast<std::int16_t>(v);
  };
  // The two-operand sub-operations: the left operand in s[t], the right one
  // in s[t + 1], the result in s[t].
  auto operate = [&](OPR a) {
    if (is_binary(a)) --t;
    const int x = s[t], y = s[t + 1];
    switch (a) {
      case opr_neg: s[t] = wrap(-x); break;
      case opr_add: s[t] = wrap(x + y); break;
      case opr_sub: s[t] = wrap(x - y); break;
      case opr_mul: s[t] = wrap(x * y); break;
      case opr_div: y == 0 ? errors.error(31) : void(s[t] = wrap(x / y)); break;
      case opr_mod: y == 0 ? errors.error(31) : void(s[t] = wrap(x % y)); break;
      case opr_odd: s[t] = wrap(x % 2); break;
      case opr_eql: s[t] = x == y; break;
      case opr_neq: s[t] = x != y; break;
      case opr_lss: s[t] = x < y; break;
      case opr_geq: s[t] = x >= y; break;
      case opr_gtr: s[t] = x > y; break;
      case opr_leq: s[t] = x <= y; break;
      default: break;  // opr_none and unknown numbers do nothing
    }
  };
  // cal: the three link cells, then the new frame's base.
  auto frame = [&](int link, int to) {
    if (t + 3 > TOP) overflow(con);
    s[t + 1] = wrap(link);
    s[t + 2] = wrap(b);
    s[t + 3] = wrap(p);
    b = t + 1;
    p = to;
  };
  auto reserve = [&](int cells) {
    if (t + cells > TOP) overflow(con);
    t += cells;
  };
  // After each instruction: the count, the tracer, the end of the run, the
  // end of the call's steps, the hand back to a fast loop, the clock.
  std::uint64_t next_tick = m.steps + CLOCK_STEPS;
  auto after = [&](int at, const INSTRUCTION& i) {
    ++m.steps;
    if (opt.tracer != nullptr) opt.tracer->traced(m.steps, at, i, m, store.where[at]);
    if (p == 0) return Exit::finished;
    if (m.steps >= stop_at) return Exit::budget;
    if (room >= 0 && t + room <= TOP &&
        (i.f == ret || (rejoin != nullptr && static_cast<std::size_t>(p) < rejoin->size() &&
                        (*rejoin)[static_cast<std::size_t>(p)])))
      return Exit::room;
    if (m.steps == next_tick) {
      con.tick();
      next_tick += CLOCK_STEPS;
    }
    return Exit::running;
  };

  if (m.steps >= stop_at) return Exit::budget;
  for (;;) {
    const int at = p;
    const INSTRUCTION i = store.code[p++];
    switch (i.f) {
      case lit: push(i.a); break;
      case opr: operate(static_cast<OPR>(i.a)); break;
      case lod: push(s[m.base(i.l) + i.a]); break;
      case sto:
        s[m.base(i.l) + i.a] = s[t];
        con.value(s[t]);
        --t;
        break;
      case cal:
        if (*interrupt != 0) signalled();
        frame(m.base(i.l), i.a);
        break;
      case ret:
        t = b - 1;
        p = s[t + 3];
        b = s[t + 2];
        break;
      case ing: reserve(i.a); break;
      case jmp:
        if (*interrupt != 0) signalled();
        p = i.a;
        break;
      case jpc:
        if (s[t] == 0) p = i.a;
        --t;
        break;
      default: break;  // an f outside 0 to 8 does nothing
    }
    const Exit e = after(at, i);
    if (e != Exit::running) return e;
  }
}

namespace {

// Calls of fewer steps than this run on the reference loop when the fastest
// loop is asked for (a single step, a slice of the playground's stepping):
// translating the code would cost them more than it saves.
constexpr unsigned long FEW_STEPS = 1ul << 14;

Exit fast(RUN& run) {
  switch (run.opt.engine) {
    case Engine::fast: return run.engine();
    case Engine::native: return run.native();
    default: return run.tiered();
  }
}

}  // namespace

Halt execute(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
             const RunOptions& opt, unsigned long steps) {
  RUN run(m, store, con, errors, opt, steps);
  MADECODE own;
  if (run.made == nullptr) run.made = &own;
  const bool few = opt.engine == Engine::fastest && steps != 0 && steps < FEW_STEPS;
  if (opt.tracer != nullptr || opt.engine == Engine::reference || few) {
    return run.reference(-1) == Exit::budget ? Halt::budget : Halt::finished;
  }
#ifdef __EMSCRIPTEN__
  // A WebAssembly engine goes on running a call in the code it entered it
  // with, and the first code it makes of a function is quick to make and
  // slow to run. The fast loops therefore run in slices of steps, so that
  // each slice after the first few runs the engine's optimized code.
  constexpr std::uint64_t SLICE_STEPS = std::uint64_t{1} << 18;
  const std::uint64_t stop_at = run.stop_at;
  Exit e;
  do {
    run.stop_at = std::min(stop_at, m.steps + SLICE_STEPS);
    e = fast(run);
  } while (e == Exit::budget && m.steps < stop_at);
#else
  const Exit e = fast(run);
#endif
  return e == Exit::budget ? Halt::budget : Halt::finished;
}

void begin_run(MACHINE& m, Console& con) {
  con.put("START PL/0\n");
  con.flush();  // everything so far is out before the run begins
  m.start();
}

void end_run(Halt how, Console& con) {
  if (how == Halt::budget) {
    con.begin_line();
    con.put("step budget used up\n");
    stop(STATUS_BUDGET);
  }
  con.put(" END PL/0\n");
}

void interpret(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
               const RunOptions& opt) {
  begin_run(m, con);
  end_run(execute(m, store, con, errors, opt, opt.step_budget), con);
}

}  // namespace pl0

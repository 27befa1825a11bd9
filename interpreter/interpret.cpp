// interpreter/interpret.cpp: the reference loop, the machine as it is
// defined: fetch, execute by f, until p is 0. Every push and every frame is
// checked against the stack limit, so an overflow is found at the exact cell.
// Step budgets, the tracer and the hand back to the engine all wait behind
// one flag, trap, tested once per instruction.
#include <climits>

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

JUMPCHECK::JUMPCHECK(const RunOptions& opt, Console& con)
    : con(con),
      interrupt(opt.interrupt != nullptr ? opt.interrupt : &no_signal),
      limit(opt.jump_budget != 0 ? opt.jump_budget : ULONG_MAX),
      period(limit >= CLOCK_PERIOD ? CLOCK_PERIOD : limit + 1),
      countdown(period) {}

bool JUMPCHECK::poll() {
  if (*interrupt != 0) stop(STATUS_SIGNAL_BASE + *interrupt);
  if (countdown != 0) return false;
  used += period;  // this jump included
  if (used > limit) return true;
  con.tick();
  unsigned long left = limit - used;
  period = left >= CLOCK_PERIOD ? CLOCK_PERIOD : left + 1;
  countdown = period;
  return false;
}

void MACHINE::start() {
  p = 0;
  s[1] = s[2] = s[3] = 0;
  t = 0;
  b = MAIN_BASE;
}

Exit RUN::reference(unsigned long steps, int room) {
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
  // After an instruction, when trap is set: the tracer, the step budget,
  // the hand back to the engine.
  unsigned long done = 0;
  auto after = [&](int at, const INSTRUCTION& i) {
    ++done;
    if (opt.tracer != nullptr) opt.tracer->traced(done, at, i, m, store.where[at]);
    if (p == 0) return Exit::finished;
    if (done == steps) return Exit::budget;
    if (room >= 0 && i.f == ret && t + room <= TOP) return Exit::room;
    return Exit::running;
  };
  const bool trap = steps != 0 || room >= 0 || opt.tracer != nullptr;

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
        if (jumps.jumped()) return p = at, Exit::budget;
        frame(m.base(i.l), i.a);
        break;
      case ret:
        t = b - 1;
        p = s[t + 3];
        b = s[t + 2];
        break;
      case ing: reserve(i.a); break;
      case jmp:
        if (jumps.jumped()) return p = at, Exit::budget;
        p = i.a;
        break;
      case jpc:
        if (s[t] == 0) p = i.a;
        --t;
        break;
      default: break;  // an f outside 0 to 8 does nothing
    }
    if (trap) {
      Exit e = after(at, i);
      if (e != Exit::running) return e;
    } else if (p == 0) {
      return Exit::finished;
    }
  }
}

Halt execute(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
             const RunOptions& opt, unsigned long steps) {
  RUN run(m, store, con, errors, opt);
  const bool reference = steps != 0 || opt.tracer != nullptr || opt.engine == Engine::reference;
  const Exit e = reference                    ? run.reference(steps, -1)
                 : opt.engine == Engine::fast ? run.engine()
                                              : run.native();
  return e == Exit::budget ? Halt::budget : Halt::finished;
}

void begin_run(MACHINE& m, Console& con) {
  con.put("START PL/0\n");
  con.flush();  // everything so far is out before the run begins
  m.start();
}

void end_run(Halt how, Console& con) {
  if (how == Halt::budget) {  // the step budget or the jump budget
    con.begin_line();
    con.put("step budget used up\n");
    stop(STATUS_BUDGET);
  }
  con.put(" END PL/0\n");
}

void interpret(MACHINE& m, const CODESTORE& store, Console& con, ErrorSink& errors,
               const RunOptions& opt) {
  begin_run(m, con);
#ifdef __EMSCRIPTEN__
  // A WebAssembly engine goes on running a call in the code it entered it
  // with, and the first code it makes of a function is quick to make and
  // slow to run. A run with no budget of its own goes in slices of jumps,
  // so that each slice after the first few runs the engine's optimized
  // code. The slices end and resume at a jump, as a jump budget does.
  if (opt.step_budget == 0 && opt.jump_budget == 0 && opt.tracer == nullptr) {
    constexpr unsigned long SLICE_JUMPS = 4 * CLOCK_PERIOD;
    RunOptions slice = opt;
    slice.jump_budget = SLICE_JUMPS;
    Halt how;
    while ((how = execute(m, store, con, errors, slice, 0)) == Halt::budget) {
    }
    end_run(how, con);
    return;
  }
#endif
  end_run(execute(m, store, con, errors, opt, opt.step_budget), con);
}

}  // namespace pl0

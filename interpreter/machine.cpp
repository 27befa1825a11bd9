#include "interpreter/machine.h"

#include "driver/stop.h"
#include "interpreter/word.h"

namespace pl0 {

namespace {

constexpr int TOP = STACK_SIZE - 1;  // highest cell a run may use

[[noreturn]] void overflow(Console& con) {
  con.begin_line();
  con.put("stack overflow (more than 500 cells)\n");
  stop(STATUS_FATAL);
}

template <bool kCounted>
Halt loop(MACHINE& m, const INSTRUCTION* code, Console& con, SOURCEREADER& rd,
          const volatile std::sig_atomic_t* interrupt, unsigned long steps) {
  std::int16_t* s = m.s;
  int p = m.p, b = m.b, t = m.t;
  auto save = [&] {
    m.p = p;
    m.b = b;
    m.t = t;
  };
  auto base = [&](int l) {
    int b1 = b;
    for (; l > 0; --l) b1 = s[b1];
    return b1;
  };
  auto poll = [&] {
    if (interrupt != nullptr && *interrupt != 0) {
      save();
      stop(STATUS_SIGNAL_BASE + *interrupt);
    }
  };
  for (;;) {
    if constexpr (kCounted) {
      if (steps == 0) {
        save();
        return Halt::budget;
      }
      --steps;
    }
    const INSTRUCTION i = code[p];
    ++p;
    switch (i.f) {
      case lit:
        if (t >= TOP) overflow(con);
        s[++t] = i.a;
        break;
      case opr:
        switch (i.a) {
          case 1: s[t] = wrap(-s[t]); break;
          case 2:
            --t;
            s[t] = wrap(s[t] + s[t + 1]);
            break;
          case 3:
            --t;
            s[t] = wrap(s[t] - s[t + 1]);
            break;
          case 4:
            --t;
            s[t] = wrap(s[t] * s[t + 1]);
            break;
          case 5:
            --t;
            if (s[t + 1] == 0) {
              rd.error(31);  // the left operand stays as the result
            } else {
              s[t] = wrap(s[t] / s[t + 1]);
            }
            break;
          case 6:
            --t;
            if (s[t + 1] == 0) {
              rd.error(31);  // the left operand stays as the result
            } else {
              s[t] = wrap(s[t] % s[t + 1]);
            }
            break;
          case 7: s[t] = wrap(s[t] % 2); break;
          case 8:
            --t;
            s[t] = s[t] == s[t + 1];
            break;
          case 9:
            --t;
            s[t] = s[t] != s[t + 1];
            break;
          case 10:
            --t;
            s[t] = s[t] < s[t + 1];
            break;
          case 11:
            --t;
            s[t] = s[t] >= s[t + 1];
            break;
          case 12:
            --t;
            s[t] = s[t] > s[t + 1];
            break;
          case 13:
            --t;
            s[t] = s[t] <= s[t + 1];
            break;
          default: break;
        }
        break;
      case lod:
        if (t >= TOP) overflow(con);
        ++t;
        s[t] = s[base(i.l) + i.a];
        break;
      case sto:
        s[base(i.l) + i.a] = s[t];
        con.put_value(s[t]);
        --t;
        break;
      case cal:
        if (t + 3 > TOP) overflow(con);
        poll();
        s[t + 1] = wrap(base(i.l));
        s[t + 2] = wrap(b);
        s[t + 3] = wrap(p);
        b = t + 1;
        p = i.a;
        break;
      case ret:
        t = b - 1;
        p = s[t + 3];
        b = s[t + 2];
        break;
      case ing:
        t += i.a;
        if (t > TOP) overflow(con);
        break;
      case jmp:
        poll();
        p = i.a;
        break;
      case jpc:
        if (s[t] == 0) p = i.a;
        --t;
        break;
    }
    if (p == 0) {
      save();
      return Halt::finished;
    }
  }
}

}  // namespace

void MACHINE::start() {
  p = 0;
  s[1] = s[2] = s[3] = 0;
  t = 0;
  b = 1;
}

Halt execute(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
             const RunOptions& opt, unsigned long steps) {
  if (steps == 0) return loop<false>(m, store.code, con, rd, opt.interrupt, 0);
  return loop<true>(m, store.code, con, rd, opt.interrupt, steps);
}

void interpret(MACHINE& m, const CODESTORE& store, Console& con, SOURCEREADER& rd,
               const RunOptions& opt) {
  con.put("START PL/0\n");
  m.start();
  if (execute(m, store, con, rd, opt, opt.step_budget) == Halt::budget) {
    con.begin_line();
    con.put("step budget used up\n");
    stop(STATUS_BUDGET);
  }
  con.put(" END PL/0\n");
}

}  // namespace pl0

#include "interpreter/trace.h"

#include <cstdio>

namespace pl0 {

std::string trace_header() {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%5s %5s %-15s %5s %5s %5s %6s\n", "step", "index", "instruction",
                "p", "b", "t", "s[t]");
  return buf;
}

std::string trace_line(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m) {
  char top[16] = "-";
  if (m.t >= 1 && m.t < STACK_SIZE) std::snprintf(top, sizeof top, "%d", m.s[m.t]);
  const char* name = mnemonic(i.f);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%5lu %5d %.5s %3d %5d %5d %5d %5d %6s\n", step, at, name, i.l,
                i.a, m.p, m.b, m.t, top);
  return buf;
}

}  // namespace pl0

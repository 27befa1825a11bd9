#include "interpreter/trace.h"

#include <cstdio>

namespace pl0 {

namespace {

// What an opr does, as the source writes it: the symbol of a two-operand
// operation, else the operation's name (neg, odd, none).
const char* operation(const INSTRUCTION& i) {
  if (i.f != opr) return "";
  const OPINFO& op = opr_of(i.a);
  return is_binary(i.a) ? op.mnemonic : op.name;
}

}  // namespace

std::string trace_header() {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%5s %5s %-20s %5s %5s %5s %6s %s\n", "step", "index",
                "instruction", "p", "b", "t", "value", "source");
  return buf;
}

std::string trace_line(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
                       SOURCEPOS where) {
  char value[16] = "-";
  // A sto lowers t; the value it stored stays in the cell above.
  int cell = i.f == sto ? m.t + 1 : m.t;
  if (cell >= 1 && cell < STACK_SIZE) std::snprintf(value, sizeof value, "%d", m.s[cell]);
  char place[32] = "-";
  if (where.line > 0) std::snprintf(place, sizeof place, "%d:%d", where.line, where.column);
  char buf[192];
  std::snprintf(buf, sizeof buf, "%5lu %5d %.5s %3d %5d %-4s %5d %5d %5d %6s %s\n", step, at,
                mnemonic(i.f), i.l, i.a, operation(i), m.p, m.b, m.t, value, place);
  return buf;
}

}  // namespace pl0

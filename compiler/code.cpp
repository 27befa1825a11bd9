/*
 * Appends instructions at cx, ending the run once all 201 places are filled, and lists those from
 * cx0 up to cx.
 */
#include "compiler/code.h"

#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

void CODESTORE::gen(FCT x, std::int16_t y, std::int16_t z) {
  if (cx > CODE_SIZE - 1) {
    fatal(con, STATUS_FATAL, "program too long");
  }
  code[cx] = INSTRUCTION{x, y, z};
  ++cx;
}

void CODESTORE::listcode() {
  for (int i = cx0; i < cx; ++i)
    con.format("%d %.5s %3d %5d\n", i, mnemonic(code[i].f), code[i].l, code[i].a);
}

}  // namespace pl0

/*
 * Appends the parser's instructions at cx and prints each finished block from cx0 up to cx.
 */
#include "compiler/code.h"

#include "base/format.h"
#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

void CODESTORE::gen(FCT x, std::int16_t y, std::int16_t z) {
  // Indices run 0..200, so cx = 201 means full.
  if (cx > CODE_SIZE - 1) {
    fatal(con, STATUS_FATAL, "program too long");
  }
  code[cx] = INSTRUCTION{x, y, z};
  ++cx;
}

// Each line as "%d %.5s %3d %5d\n".
void CODESTORE::listcode() {
  // Nested blocks lie before cx0, already listed by their own calls.
  for (int i = cx0; i < cx; ++i) {
    char line[FORMAT_SIZE];
    char* p = put_int(line, i, 0);
    *p++ = ' ';
    p = put_text(p, mnemonic(code[i].f), 5);
    *p++ = ' ';
    p = put_int(p, code[i].l, 3);
    *p++ = ' ';
    p = put_int(p, code[i].a, 5);
    *p++ = '\n';
    con.put(line, static_cast<std::size_t>(p - line));
  }
}

}  // namespace pl0

#include "driver/reader.h"

#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

namespace {
constexpr int CTRL_Z = 0x1A;
}

bool SOURCEFILE::prime() { return refill() || ended; }

bool SOURCEFILE::refill() {
  long n = platform.read_source(data, CHUNK);
  if (n < 0) return false;
  if (n == 0) ended = true;
  pos = 0;
  len = static_cast<std::size_t>(n);
  return n > 0;
}

int SOURCEFILE::next() {
  for (;;) {
    if (ended) return END;
    if (pos == len && !refill()) return ended ? END : FAILED;
    int c = static_cast<unsigned char>(data[pos++]);
    if (c == '\r') continue;  // text mode drops every CR
    if (c == CTRL_Z) {        // and ends the file at Ctrl-Z
      ended = true;
      return END;
    }
    return c;
  }
}

int display_column(const char* text, int index) {
  const auto* u = reinterpret_cast<const unsigned char*>(text);
  int column = 0, k = 0;
  while (k < index) {
    unsigned char c = u[k];
    // A lead byte takes as many continuation bytes as it announces; a
    // broken sequence counts byte by byte.
    int more = c >= 0xC2 && c <= 0xDF   ? 1
               : c >= 0xE0 && c <= 0xEF ? 2
               : c >= 0xF0 && c <= 0xF4 ? 3
                                        : 0;
    int n = 1;
    while (n <= more && k + n < index && (u[k + n] & 0xC0) == 0x80) ++n;
    k += n == more + 1 ? n : 1;
    column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  }
  return column + 1;
}

void SOURCEREADER::getch() {
  if (cc == ll) {
    if (eof) {
      fatal(con, STATUS_INCOMPLETE, "program incompleted");
    }
    cc = 0;
    ll = 0;
    ++lineno;
    con.put("       ");
    for (;;) {
      int c = zdroj.next();
      if (c == SOURCEFILE::END) {
        eof = true;  // set by the read that found nothing
        break;
      }
      if (c == SOURCEFILE::FAILED) {
        con.put(line, static_cast<std::size_t>(ll));
        fatal(con, STATUS_INCOMPLETE, "cannot read the source file\n");
      }
      if (c == '\n') break;
      if (ll == LINE_TEXT_MAX) {
        con.put(line, static_cast<std::size_t>(ll));
        fatal(con, STATUS_FATAL, "source line too long (more than %d characters)\n", LINE_TEXT_MAX);
      }
      line[ll++] = static_cast<char>(c);
    }
    con.put(line, static_cast<std::size_t>(ll));
    con.putc('\n');
    line[ll++] = ' ';
  }
  ch = line[cc++];
}

void SOURCEREADER::error(int n) {
  con.put("****");
  for (int k = 1; k < cc; ++k) con.putc(' ');
  con.format("-%2d\n", n);
  ++err;
  if (listener != nullptr) listener->reported(n);
  if (err > ERROR_LIMIT) stop(STATUS_FATAL);
}

}  // namespace pl0

/*
 * Appends two tables to a LISTING's text: the instructions below cx, then the identifiers up to
 * txpom. Both go through format, the one place where line ends are made.
 */
#include "listing/listing.h"

#include <cstdarg>

#include "base/format.h"

namespace pl0 {

void LISTING::format(const char* fmt, ...) {
  char tmp[FORMAT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::size_t len = vformat(tmp, fmt, ap);
  va_end(ap);
  for (std::size_t k = 0; k < len; ++k) {
    // Callers pass a bare \n; one that wrote \r\n itself would get two \r.
    if (tmp[k] == '\n') text += '\r';
    text += tmp[k];
  }
}

void listgencode(const CODESTORE& store, LISTING& tabsym) {
  tabsym.format("\ngenerovany kod:\n");
  tabsym.format("**************\n");
  for (int i = 0; i < store.cx; ++i) {
    const INSTRUCTION& c = store.code[i];
    tabsym.format("\n%4d %.5s %3d %5d", i, mnemonic(c.f), c.l, c.a);
  }
}

void listtabsym(const IDTABLE& tab, LISTING& tabsym) {
  tabsym.format("\n\ntabulka symbolu:\n");
  tabsym.format("***************\n");
  // Entry 0 is passed over and txpom itself is included, so txpom = 0 prints the heading alone.
  for (int i = 1; i <= tab.txpom; ++i) {
    const TABENTRY& e = tab.TABLE[i];
    tabsym.format("\n");
    tabsym.format("%4d  name: %-12s", i, e.name.text);
    switch (e.kind) {
      case constant: tabsym.format(" const val= %4d", e.val()); break;
      case variable:
        tabsym.format(" var   lev= %4d  adr= %4d  size= %4d", e.vp.level, e.vp.adr, e.vp.size);
        break;
      case procedure:
        tabsym.format(" proc  lev= %4d  adr= %4d  size= %4d", e.vp.level, e.vp.adr, e.vp.size);
        break;
    }
  }
}

}  // namespace pl0

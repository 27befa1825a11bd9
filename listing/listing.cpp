#include "listing/listing.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"

namespace pl0 {

void LISTING::put(const char* s, std::size_t n) {
  const char* end = s + n;
  while (s < end) {
    const char* nl =
        static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
    if (nl == nullptr) {
      text.append(s, end);
      return;
    }
    text.append(s, nl);
    text += "\r\n";
    s = nl + 1;
  }
}

// The listings' lines are many, so their fields are written by hand, each
// as the format beside it writes it.
void listgencode(const CODESTORE& store, LISTING& tabsym) {
  tabsym.put("\ngenerovany kod:\n");
  tabsym.put("**************\n");
  for (int i = 0; i < store.cx; ++i) {
    const INSTRUCTION& c = store.code[i];
    // "\n%4d %.5s %3d %5d"
    char line[FORMAT_SIZE];
    char* p = line;
    *p++ = '\n';
    p = put_int(p, i, 4);
    *p++ = ' ';
    p = put_text(p, mnemonic(c.f), 5);
    *p++ = ' ';
    p = put_int(p, c.l, 3);
    *p++ = ' ';
    p = put_int(p, c.a, 5);
    tabsym.put(line, static_cast<std::size_t>(p - line));
  }
}

namespace {

// " lev= %4d  adr= %4d  size= %4d" after the kind's word.
char* put_place(char* p, const TABENTRY& e) {
  auto field = [&p](const char* label, int v) {
    const std::size_t n = std::strlen(label);
    p = put_int(std::copy_n(label, n, p), v, 4);
  };
  field("  lev= ", e.vp.level);
  field("  adr= ", e.vp.adr);
  field("  size= ", e.vp.size);
  return p;
}

}  // namespace

void listtabsym(const IDTABLE& tab, LISTING& tabsym) {
  tabsym.put("\n\ntabulka symbolu:\n");
  tabsym.put("***************\n");
  auto put_word = [](char* p, const char* word) { return std::copy_n(word, std::strlen(word), p); };
  for (int i = 1; i <= tab.txpom; ++i) {
    const TABENTRY& e = tab.TABLE[i];
    // "\n", then "%4d  name: %-12s", then the kind's fields
    char line[FORMAT_SIZE];
    char* p = line;
    *p++ = '\n';
    p = put_int(p, i, 4);
    p = put_word(p, "  name: ");
    char* name = p;
    p = put_text(p, e.name.text, sizeof e.name.text);
    while (p - name < 12) *p++ = ' ';
    switch (e.kind) {
      case constant: p = put_int(put_word(p, " const val= "), e.val(), 4); break;
      case variable: p = put_place(put_word(p, " var "), e); break;
      case procedure: p = put_place(put_word(p, " proc"), e); break;
    }
    tabsym.put(line, static_cast<std::size_t>(p - line));
  }
}

}  // namespace pl0

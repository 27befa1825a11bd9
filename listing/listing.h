// listing/listing.h: writes TAB.SYM, the generated code and then the
// identifier table, after the whole program has been compiled. The text is
// collected here with CR LF line ends and handed to the file in one piece.
#pragma once
#include <cstring>
#include <string>

#include "compiler/code.h"
#include "compiler/table.h"

namespace pl0 {

struct LISTING {
  std::string text;
  // Every "\n" of s is written as CR LF.
  void put(const char* s, std::size_t n);
  void put(const char* s) { put(s, std::strlen(s)); }
};

void listgencode(const CODESTORE& store, LISTING& tabsym);
void listtabsym(const IDTABLE& tab, LISTING& tabsym);

}  // namespace pl0

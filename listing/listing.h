// listing/listing.h: writes TAB.SYM, the generated code and then the
// identifier table, after the whole program has been compiled. The text is
// collected here with CR LF line ends and handed to the file in one piece.
#pragma once
#include <string>

#include "compiler/code.h"
#include "compiler/table.h"

namespace pl0 {

struct LISTING {
  std::string text;
  // printf-style; every "\n" of the result is written as CR LF.
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

void listgencode(const CODESTORE& store, LISTING& tabsym);
void listtabsym(const IDTABLE& tab, LISTING& tabsym);

}  // namespace pl0

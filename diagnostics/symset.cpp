/*
 * Set operations over symbol flags, and the error recovery built on them: test reports an
 * unexpected symbol, unites its two sets into one stop set and reads on until a symbol of it is
 * held.
 */
#include "diagnostics/symset.h"

#include "scanner/watch.h"

namespace pl0 {

void nuluj(SYMSET& co) {
  for (std::int16_t& f : co.flag) f = 0;
}

void sjednot(SYMSET& s1, const SYMSET& s2) {
  for (int k = 0; k < 35; ++k) s1.flag[k] = (s1.flag[k] != 0 || s2.flag[k] != 0) ? 1 : 0;
}

SYMSET with(const SYMSET& base, std::initializer_list<SYMBOL> extra) {
  SYMSET pom;
  nuluj(pom);
  sjednot(pom, base);
  for (SYMBOL s : extra) pom.flag[s] = 1;
  return pom;
}

void STARTSETS::init() {
  nuluj(declbegsys);
  for (SYMBOL s : {constsym, varsym, procsym}) declbegsys.flag[s] = 1;
  nuluj(statbegsys);
  for (SYMBOL s : {beginsym, callsym, ifsym, whilesym}) statbegsys.flag[s] = 1;
  nuluj(facbegsys);
  for (SYMBOL s : {ident, number, lparen}) facbegsys.flag[s] = 1;
}

void test(SCANNER& sc, ErrorSink& errors, const SYMSET& s1, const SYMSET& s2, int n, COND c) {
  if (s1[sc.sym]) return;
  errors.error(n, c);
  SYMSET pom;
  nuluj(pom);
  sjednot(pom, s1);
  sjednot(pom, s2);
  // The watch gets the whole stop set before any symbol is skipped; recovered() follows even when
  // sc.sym is already in s2 and the loop reads nothing.
  if (sc.rd.watch != nullptr) sc.rd.watch->recovering(pom);
  while (!pom[sc.sym]) sc.getsym();
  if (sc.rd.watch != nullptr) sc.rd.watch->recovered();
}

}  // namespace pl0

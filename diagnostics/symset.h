// diagnostics/symset.h: sets of symbols, the three start sets and test,
// the routine through which the parser recovers from a syntax error.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "diagnostics/errors.h"
#include "diagnostics/report.h"
#include "scanner/scanner.h"

namespace pl0 {

// 35 flags indexed by SYMBOL; 31..34 belong to no symbol and stay 0.
struct SYMSET {
  std::int16_t flag[35] = {};
  bool operator[](SYMBOL s) const { return flag[s] != 0; }
};

void nuluj(SYMSET& co);
void sjednot(SYMSET& s1, const SYMSET& s2);

// Builds a stop set the parser's way: clear, unite the given set into it,
// then set the extra symbols' flags.
SYMSET with(const SYMSET& base, std::initializer_list<SYMBOL> extra);

struct STARTSETS {
  SYMSET declbegsys;  // const, var, procedure
  SYMSET statbegsys;  // begin, call, if, while (ident is not one)
  SYMSET facbegsys;   // ident, number, (

  void init();
};

// Reports error n in its condition c to errors unless sym is in s1, then
// skips to a symbol of s1 or s2.
void test(SCANNER& sc, ErrorSink& errors, const SYMSET& s1, const SYMSET& s2, int n, COND c);
inline void test(SCANNER& sc, ErrorSink& errors, const SYMSET& s1, const SYMSET& s2, int n) {
  test(sc, errors, s1, s2, n, default_condition(n));
}

}  // namespace pl0

// compiler/parser.h: the one-pass compiler. Recursive descent over the
// scanner's symbols, generating code as it parses; each routine takes its
// stop set fsys, the table index tx and the level lev.
#pragma once
#include <cstdint>

#include "compiler/code.h"
#include "compiler/table.h"
#include "diagnostics/symset.h"
#include "scanner/scanner.h"
#include "scanner/watch.h"

namespace pl0 {

struct PARSER {
  SCANNER& sc;
  IDTABLE& tab;
  CODESTORE& store;
  const STARTSETS& sets;
  int depth = 0;  // levels of nesting open, see NESTING_MAX

  void block(std::int16_t lev, std::int16_t tx, const SYMSET& fsys);
  void constdeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx);
  void vardeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx);
  void statement(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void condition(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void expression(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void term(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);
  void factor(const SYMSET& fsys, std::int16_t tx, std::int16_t lev);

 private:
  void getsym() { sc.getsym(); }
  // Consumes s when it is the current symbol, else reports error n.
  void expect(SYMBOL s, int n) {
    if (sc.sym == s) {
      getsym();
    } else {
      error(n);
    }
  }
  void error(int n) { sc.rd.error(n); }
  // Appends an instruction that comes from the current symbol.
  void gen(FCT x, int y, int z) {
    store.gen(x, static_cast<std::int16_t>(y), static_cast<std::int16_t>(z));
    store.where[store.cx - 1] = sc.place();
    if (sc.rd.watch != nullptr) sc.rd.watch->emitted(store.cx - 1);
  }
  void test(const SYMSET& s1, const SYMSET& s2, int n) { pl0::test(sc, s1, s2, n); }
  TABENTRY& entry(int i) { return tab.TABLE[i]; }
  // The listener, when one watches (scanner/watch.h); null for pl0 and pl0run.
  CompileWatch* watch() const { return sc.rd.watch; }
};

}  // namespace pl0

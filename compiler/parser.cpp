#include "compiler/parser.h"

#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

namespace {

// Counts one level of nesting (a procedure's block, a begin, an if, a while
// or a parenthesis) for as long as it is open, and stops the compilation
// before the call stack could run out. Every recursion of the parser passes
// through one of them.
class Nesting {
 public:
  explicit Nesting(PARSER& p) : p_(p) {
    if (++p_.depth > NESTING_MAX) {
      fatal(p_.sc.rd.con, STATUS_FATAL, "program nested too deeply (more than %d levels)\n",
            NESTING_MAX);
    }
  }
  ~Nesting() { --p_.depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  PARSER& p_;
};

}  // namespace

// block = [ "const" constdecl { "," constdecl } ";" { constdecl ... ";" } ]
//         [ "var" vardecl { "," vardecl } ";" ]
//         { "procedure" ident ";" block ";" } statement
void PARSER::block(std::int16_t lev, std::int16_t tx, const SYMSET& fsys) {
  std::int16_t dx = FRAME_LINKS;  // the first cells of a frame hold the links
  std::int16_t tx0 = tx;
  SYMSET pom;
  entry(tx).vp.adr = store.cx;
  gen(jmp, 0, 0);  // target fixed once the declarations are compiled
  if (lev > LEVEL_MAX) error(32);
  do {
    if (sc.sym == constsym) {
      getsym();
      do {
        constdeclaration(tx, lev, dx);
        while (sc.sym == comma) {
          getsym();
          constdeclaration(tx, lev, dx);
        }
        expect(semicolon, 5);
      } while (sc.sym == ident);
    }
    if (sc.sym == varsym) {
      getsym();
      vardeclaration(tx, lev, dx);
      while (sc.sym == comma) {
        getsym();
        vardeclaration(tx, lev, dx);
      }
      expect(semicolon, 5);
    }
    while (sc.sym == procsym) {
      getsym();
      if (sc.sym == ident) {
        tab.enter(procedure, tx, lev, dx, sc.id, sc.num);
        getsym();
      } else {
        error(4);
      }
      expect(semicolon, 5);
      pom = with(fsys, {semicolon});
      {
        Nesting nest(*this);
        block(static_cast<std::int16_t>(lev + 1), tx, pom);
      }
      if (sc.sym == semicolon) {
        getsym();
        pom = with(sets.statbegsys, {ident, procsym});
        test(pom, fsys, 6);
      } else {
        error(5);
      }
    }
    pom = with(sets.statbegsys, {ident});
    test(pom, sets.declbegsys, 7);
  } while (sets.declbegsys[sc.sym]);
  store.code[entry(tx0).vp.adr].a = store.cx;  // fix up: to the ing below
  entry(tx0).vp.adr = store.cx;
  entry(tx0).vp.size = dx;
  if (lev == 0) tab.txmain = tx;  // only the main block has level 0
  store.cx0 = store.cx;
  gen(ing, 0, dx);
  pom = with(fsys, {semicolon, endsym});
  statement(pom, tx, lev);
  gen(ret, 0, 0);
  test(fsys, pom, 8);
  store.listcode();
}

// constdecl = ident "=" number
void PARSER::constdeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx) {
  if (sc.sym != ident) {
    error(4);
    return;
  }
  getsym();
  if (sc.sym != eql && sc.sym != becomes) {
    error(3);
    return;
  }
  if (sc.sym == becomes) error(1);
  getsym();
  if (sc.sym == number) {
    tab.enter(constant, tx, lev, dx, sc.id, sc.num);
    getsym();
  } else {
    error(2);
  }
}

// vardecl = ident
void PARSER::vardeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx) {
  if (sc.sym == ident) {
    tab.enter(variable, tx, lev, dx, sc.id, sc.num);
    getsym();
  } else {
    error(4);
  }
}

// statement = [ ident ":=" expression | "call" ident
//             | "begin" statement { ";" statement } "end"
//             | "if" condition "then" statement
//             | "while" condition "do" statement ]
void PARSER::statement(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = fsys;  // after an assignment, a call or nothing: fsys alone
  if (!fsys[sc.sym] && sc.sym != ident) {
    error(10);
    do {
      getsym();
    } while (!fsys[sc.sym]);
  }
  if (sc.sym == ident) {
    std::int16_t i = tab.position(sc.id, tx);
    if (i == 0) {
      error(11);
    } else if (entry(i).kind != variable) {
      error(12);
      i = 0;
    }
    getsym();
    expect(becomes, 13);
    expression(fsys, tx, lev);
    if (i != 0) gen(sto, lev - entry(i).vp.level, entry(i).vp.adr);
  } else if (sc.sym == callsym) {
    getsym();
    if (sc.sym != ident) {
      error(14);
    } else {
      std::int16_t i = tab.position(sc.id, tx);
      if (i == 0) {
        error(11);
      } else if (entry(i).kind == procedure) {
        gen(cal, lev - entry(i).vp.level, entry(i).vp.adr);
      } else {
        error(15);
      }
      getsym();
    }
  } else if (sc.sym == ifsym) {
    Nesting nest(*this);
    getsym();
    pom = with(fsys, {thensym, dosym});
    condition(pom, tx, lev);
    expect(thensym, 16);
    std::int16_t cx1 = store.cx;
    gen(jpc, 0, 0);  // target not known yet
    statement(fsys, tx, lev);
    store.code[cx1].a = store.cx;  // fix up: past the statement
  } else if (sc.sym == beginsym) {
    Nesting nest(*this);
    getsym();
    pom = with(fsys, {semicolon, endsym});
    statement(pom, tx, lev);
    while (sets.statbegsys[sc.sym] || sc.sym == semicolon) {
      expect(semicolon, 10);
      statement(pom, tx, lev);
    }
    expect(endsym, 17);
  } else if (sc.sym == whilesym) {
    Nesting nest(*this);
    std::int16_t cx1 = store.cx;
    getsym();
    pom = with(fsys, {dosym});
    condition(pom, tx, lev);
    std::int16_t cx2 = store.cx;
    gen(jpc, 0, 0);  // target not known yet
    expect(dosym, 18);
    statement(fsys, tx, lev);
    gen(jmp, 0, cx1);
    store.code[cx2].a = store.cx;  // fix up: past the loop
  }
  test(fsys, pom, 19);
}

// condition = "odd" expression | expression relation expression
void PARSER::condition(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  if (sc.sym == oddsym) {
    getsym();
    expression(fsys, tx, lev);
    gen(opr, 0, opr_odd);
    return;
  }
  SYMSET pom = with(fsys, {eql, neq, lss, leq, gtr, geq});
  expression(pom, tx, lev);
  OPR n;
  switch (sc.sym) {
    case eql: n = opr_eql; break;
    case neq: n = opr_neq; break;
    case lss: n = opr_lss; break;
    case geq: n = opr_geq; break;
    case gtr: n = opr_gtr; break;
    case leq: n = opr_leq; break;
    default: error(22); return;
  }
  getsym();
  expression(fsys, tx, lev);
  gen(opr, 0, n);
}

// expression = [ "+" | "-" ] term { ( "+" | "-" ) term }
void PARSER::expression(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = with(fsys, {plus, minus});
  if (sc.sym == plus || sc.sym == minus) {
    SYMBOL addop = sc.sym;
    getsym();
    term(pom, tx, lev);
    if (addop == minus) gen(opr, 0, opr_neg);
  } else {
    term(pom, tx, lev);
  }
  while (sc.sym == plus || sc.sym == minus) {
    SYMBOL addop = sc.sym;
    getsym();
    term(pom, tx, lev);
    gen(opr, 0, addop == plus ? opr_add : opr_sub);
  }
}

// term = factor { ( "*" | "/" | "%" ) factor }
void PARSER::term(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = with(fsys, {times, slash, modulo});
  factor(pom, tx, lev);
  while (sc.sym == times || sc.sym == slash || sc.sym == modulo) {
    SYMBOL mulop = sc.sym;
    SOURCEPOS at = sc.place();  // a division by zero is reported at its operator
    getsym();
    factor(pom, tx, lev);
    gen(opr, 0, mulop == times ? opr_mul : mulop == slash ? opr_div : opr_mod);
    store.where[store.cx - 1] = at;
  }
}

// factor = ident | number | "(" expression ")"
void PARSER::factor(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET lparen_only;
  nuluj(lparen_only);
  lparen_only.flag[lparen] = 1;
  test(sets.facbegsys, fsys, 24);
  while (sets.facbegsys[sc.sym]) {
    if (sc.sym == ident) {
      std::int16_t i = tab.position(sc.id, tx);
      if (i == 0) {
        error(1);
      } else {
        const TABENTRY& e = entry(i);
        switch (e.kind) {
          case constant: gen(lit, 0, e.val()); break;
          case variable: gen(lod, lev - e.vp.level, e.vp.adr); break;
          case procedure: error(21); break;
        }
      }
      getsym();
    } else if (sc.sym == number) {
      if (sc.num > LITERAL_MAX) {
        error(31);
        sc.num = 0;
      }
      gen(lit, 0, sc.num);
      getsym();
    } else {
      Nesting nest(*this);
      getsym();
      SYMSET pom = with(fsys, {rparen});
      expression(pom, tx, lev);
      expect(rparen, 22);
    }
    test(fsys, lparen_only, 23);
  }
}

}  // namespace pl0

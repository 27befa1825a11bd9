#include "compiler/parser.h"

#include "base/status.h"
#include "base/stop.h"

namespace pl0 {

// Every level of nesting takes a frame of statement, or of factor with
// expression and term in it, on the call stack; in the playground that is
// the browser's, of about a megabyte, and its optimising compiler keeps in a
// frame what the whole routine needs at its fullest. So the work that does
// not recurse (an assignment, a call, a name or a number, an operator and
// its operand) goes into routines of its own, kept out of line, and 5000
// levels fit with room to spare.
#define OUT_OF_LINE __attribute__((noinline))

namespace {

// Counts one level of nesting (a procedure's block, a begin, an if, a while
// or a parenthesis) for as long as it is open, and stops the compilation
// before the call stack could run out. Every recursion of the parser passes
// through one of them. A begin and a parenthesis, made at their symbol,
// also keep what the source's early end leaves open (opened), for the
// reader's message.
class Nesting {
 public:
  explicit Nesting(PARSER& p, COND opened = COND::none)
      : p_(p), opened_{opened, p.src.symbol.line, p.opened, p.src.symbol} {
    if (++p_.depth > NESTING_MAX) {
      fatal(p_.store.con, STATUS_FATAL, "program nested too deeply (more than %d levels)\n",
            NESTING_MAX);
    }
    if (opened != COND::none) {
      p_.opened = &opened_;
      p_.src.keep(opened_.line);  // for the note that names it
    }
  }
  ~Nesting() {
    --p_.depth;
    close();
  }
  // The closing symbol is there: the source may end after it.
  void close() {
    if (opened_.cond != COND::none) p_.opened = opened_.outer;
    opened_.cond = COND::none;
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  PARSER& p_;
  OPENED opened_;
};

}  // namespace

// block = [ "const" constdecl { "," constdecl } ";" { constdecl ... ";" } ]
//         [ "var" vardecl { "," vardecl } ";" ]
//         { "procedure" ident ";" block ";" } statement
//
// The block's ing comes from the first symbol of its body and its ret from
// the last (for a compound statement, its begin and its end).
void PARSER::block(std::int16_t lev, std::int16_t tx, const SYMSET& fsys) {
  std::int16_t dx = FRAME_LINKS;  // the first cells of a frame hold the links
  std::int16_t tx0 = tx;
  std::int16_t outer_scope = scope;
  scope = tx0;
  SYMSET pom;
  if (watch() != nullptr) watch()->begun(tx0);
  entry(tx).vp.adr = store.cx;
  gen(jmp, 0, 0);  // target fixed once the declarations are compiled
  if (lev > LEVEL_MAX) error(32, COND::nested_too_deeply);
  do {
    if (sc.sym == constsym) {
      getsym();
      do {
        constdeclaration(tx, lev, dx);
        while (sc.sym == comma) {
          getsym();
          constdeclaration(tx, lev, dx);
        }
        expect(semicolon, 5, COND::semicolon_after_constants);
      } while (sc.sym == ident);
    }
    if (sc.sym == varsym) {
      getsym();
      vardeclaration(tx, lev, dx);
      while (sc.sym == comma) {
        getsym();
        vardeclaration(tx, lev, dx);
      }
      expect(semicolon, 5, COND::semicolon_after_variables);
    }
    while (sc.sym == procsym) {
      getsym();
      if (sc.sym == ident) {
        declare(procedure, tx, lev, dx, sc.id, src.spelling(src.symbol), sc.place(), sc.num);
        getsym();
      } else {
        error(4, COND::no_procedure_name);
      }
      expect(semicolon, 5, COND::semicolon_after_procedure_name);
      pom = with(fsys, {semicolon});
      {
        Nesting nest(*this);
        block(static_cast<std::int16_t>(lev + 1), tx, pom);
      }
      if (sc.sym == semicolon) {
        getsym();
        pom = with(sets.statbegsys, {ident, procsym});
        test(pom, fsys, 6, COND::after_procedure);
      } else {
        error(5, COND::semicolon_after_procedure);
      }
    }
    pom = with(sets.statbegsys, {ident});
    test(pom, sets.declbegsys, 7, COND::after_declarations);
  } while (sets.declbegsys[sc.sym]);
  store.code[entry(tx0).vp.adr].a = store.cx;  // fix up: to the ing below
  if (watch() != nullptr) watch()->fixed(entry(tx0).vp.adr);
  entry(tx0).vp.adr = store.cx;
  entry(tx0).vp.size = dx;
  if (lev == 0) tab.txmain = tx;  // only the main block has level 0
  if (watch() != nullptr) watch()->filled(tx0);
  store.cx0 = store.cx;
  gen(ing, 0, dx);
  pom = with(fsys, {semicolon, endsym});
  statement(pom, tx, lev);
  gen(ret, 0, 0, here_before());
  test(fsys, pom, 8, COND::after_body);
  check_variables(tx);
  scope = outer_scope;
  if (watch() != nullptr) watch()->ended(tx0);
  store.listcode();
}

// constdecl = ident "=" number
void PARSER::constdeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx) {
  if (sc.sym != ident) {
    error(4, COND::no_constant_name);
    return;
  }
  std::string name(src.spelling(src.symbol));
  SOURCEPOS at = sc.place();
  getsym();
  if (sc.sym != eql && sc.sym != becomes) {
    error(3, COND::const_without_equals);
    return;
  }
  if (sc.sym == becomes) error(1, COND::const_becomes);
  getsym();
  if (sc.sym == number) {
    std::int16_t value = sc.num;
    if (presets != nullptr && lev == 0) {
      for (CONSTPRESET& p : *presets) {
        if (!(p.id == sc.id)) continue;
        value = p.value;
        p.declared = true;
      }
    }
    declare(constant, tx, lev, dx, sc.id, name, at, value);
    getsym();
  } else {
    error(2, COND::const_without_number);
  }
}

// vardecl = ident
void PARSER::vardeclaration(std::int16_t& tx, std::int16_t lev, std::int16_t& dx) {
  if (sc.sym == ident) {
    declare(variable, tx, lev, dx, sc.id, src.spelling(src.symbol), sc.place(), sc.num);
    getsym();
  } else {
    error(4, COND::no_variable_name);
  }
}

void PARSER::declare(OOBJECT k, std::int16_t& tx, std::int16_t lev, std::int16_t& dx,
                     const ALFA& id, std::string_view spelled, SOURCEPOS at, std::int16_t& num) {
  for (std::int16_t i = static_cast<std::int16_t>(scope + 1); i <= tx; ++i) {
    if (!(entry(i).name == id)) continue;
    const NOTE& first = tab.note[i];
    COND c = first.spelled == spelled ? COND::declared_twice : COND::same_first_ten;
    src.warn(c, HOLES{spelled, {}, first.spelled, first.line}, at);
    break;
  }
  // enter may report error 31 at the value, which is the current symbol.
  tab.enter(k, tx, lev, dx, id, num, spelled, at);
}

OUT_OF_LINE std::int16_t PARSER::lookup(std::int16_t tx) {
  looked = tx;
  std::int16_t i = tab.position(sc.id, tx);
  if (watch() != nullptr) watch()->resolved(i);
  if (i == 0) return 0;
  NOTE& n = tab.note[i];
  std::string_view spelled = src.spelling(src.symbol);
  if (!n.told && !spelled.empty() && n.spelled != spelled) {
    n.told = true;
    src.warn(COND::same_first_ten, HOLES{spelled, {}, n.spelled, n.line});
  }
  return i;
}

void PARSER::check_variables(std::int16_t tx) {
  // After an error the recovery may have skipped the very assignment, so
  // only a program compiled without errors is judged.
  if (src.err > 0) return;
  for (std::int16_t i = static_cast<std::int16_t>(scope + 1); i <= tx; ++i) {
    const NOTE& n = tab.note[i];
    if (entry(i).kind == variable && !n.assigned && n.first_read.line > 0) {
      src.warn(COND::never_assigned, HOLES{n.spelled, {}, {}, 0}, n.first_read);
    }
  }
}

// statement = [ ident ":=" expression | "call" ident
//             | "begin" statement { ";" statement } "end"
//             | "if" condition "then" statement
//             | "while" condition "do" statement ]
//
// A sto comes from the name left of ":=", a cal from the procedure's name,
// the jumps of if and while from their keyword.
void PARSER::statement(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = fsys;  // after an assignment, a call or nothing: fsys alone
  const std::int16_t first_cx = store.cx;
  const SYMPLACE from = src.symbol;
  if (!fsys[sc.sym] && sc.sym != ident) {
    error(10, COND::statement_start);
    skipping = true;
    if (watch() != nullptr) watch()->recovering(fsys);
    do {
      getsym();
    } while (!fsys[sc.sym]);
    if (watch() != nullptr) watch()->recovered();
    skipping = false;
  }
  if (sc.sym == ident) {
    assignment(fsys, tx, lev);
  } else if (sc.sym == callsym) {
    call(tx, lev);
  } else if (sc.sym == ifsym) {
    Nesting nest(*this);
    SOURCEPOS at = here();
    getsym();
    pom = with(fsys, {thensym, dosym});
    int first = src.err;  // errors before the condition
    condition(pom, tx, lev);
    if (sc.sym == thensym) {
      getsym();
      if (sc.sym == semicolon) src.warn(COND::empty_then, HOLES{});
    } else {
      src.error_caused(16, COND::then_expected, COND::then_missing, first);
    }
    std::int16_t cx1 = store.cx;
    gen(jpc, 0, 0, at);  // target not known yet
    statement(fsys, tx, lev);
    store.code[cx1].a = store.cx;  // fix up: past the statement
    if (watch() != nullptr) watch()->fixed(cx1);
  } else if (sc.sym == beginsym) {
    Nesting nest(*this, COND::incomplete_end);
    getsym();
    pom = with(fsys, {semicolon, endsym});
    statement(pom, tx, lev);
    while (sets.statbegsys[sc.sym] || sc.sym == semicolon) {
      expect(semicolon, 10, COND::semicolon_between_statements);
      statement(pom, tx, lev);
    }
    if (sc.sym == endsym) nest.close();
    expect(endsym, 17, COND::end_expected);
  } else if (sc.sym == whilesym) {
    Nesting nest(*this);
    SOURCEPOS at = here();
    std::int16_t cx1 = store.cx;
    getsym();
    pom = with(fsys, {dosym});
    int first = src.err;  // errors before the condition
    condition(pom, tx, lev);
    std::int16_t cx2 = store.cx;
    gen(jpc, 0, 0, at);  // target not known yet
    if (sc.sym == dosym) {
      getsym();
      if (sc.sym == semicolon) src.warn(COND::empty_do, HOLES{});
    } else {
      src.error_caused(18, COND::do_expected, COND::do_missing, first);
    }
    statement(fsys, tx, lev);
    gen(jmp, 0, cx1, at);
    store.code[cx2].a = store.cx;  // fix up: past the loop
    if (watch() != nullptr) watch()->fixed(cx2);
  }
  if (watch() != nullptr) watch()->compiled(first_cx, from);
  // A name after a statement most likely starts the next one.
  test(fsys, pom, 19, sc.sym == ident ? COND::semicolon_after_statement : COND::after_statement);
}

// ident ":=" expression, and "call" ident (see OUT_OF_LINE).
OUT_OF_LINE void PARSER::assignment(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SOURCEPOS at = here();
  std::int16_t i = lookup(tx);
  if (i == 0) {
    error(11, COND::undeclared_target);
  } else if (entry(i).kind != variable) {
    error(12, entry(i).kind == constant ? COND::assign_to_constant : COND::assign_to_procedure);
    i = 0;
  }
  getsym();
  expect(becomes, 13, COND::becomes_expected);
  expression(fsys, tx, lev);
  if (i != 0) {
    gen(sto, lev - entry(i).vp.level, entry(i).vp.adr, at);
    tab.note[i].assigned = true;
  }
}

OUT_OF_LINE void PARSER::call(std::int16_t tx, std::int16_t lev) {
  getsym();
  if (sc.sym != ident) {
    error(14, COND::call_without_name);
  } else {
    std::int16_t i = lookup(tx);
    if (i == 0) {
      error(11, COND::undeclared_procedure);
    } else if (entry(i).kind == procedure) {
      gen(cal, lev - entry(i).vp.level, entry(i).vp.adr);
    } else {
      error(15, entry(i).kind == constant ? COND::call_of_constant : COND::call_of_variable);
    }
    getsym();
  }
}

// condition = "odd" expression | expression relation expression
//
// The opr comes from "odd" or from the relation.
OUT_OF_LINE void PARSER::condition(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  if (sc.sym == oddsym) {
    SOURCEPOS at = here();
    getsym();
    expression(fsys, tx, lev);
    gen(opr, 0, opr_odd, at);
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
    default: error(22, COND::relation_expected); return;
  }
  SOURCEPOS at = here();
  getsym();
  expression(fsys, tx, lev);
  gen(opr, 0, n, at);
}

// expression = [ "+" | "-" ] term { ( "+" | "-" ) term }
//
// Each opr comes from its operator, the negation from the sign.
void PARSER::expression(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = with(fsys, {plus, minus});
  if (sc.sym == plus || sc.sym == minus) {
    operand(opr_neg, pom, tx, lev);
  } else {
    term(pom, tx, lev);
  }
  while (sc.sym == plus || sc.sym == minus) operand(opr_add, pom, tx, lev);
}

// term = factor { ( "*" | "/" | "%" ) factor }
void PARSER::term(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET pom = with(fsys, {times, slash, modulo});
  factor(pom, tx, lev);
  while (sc.sym == times || sc.sym == slash || sc.sym == modulo) operand(opr_mul, pom, tx, lev);
}

// An operator and the operand after it (see OUT_OF_LINE): kind opr_neg for a
// sign before an expression's first term, opr_add for an adding operator
// and its term, opr_mul for a multiplying one and its factor.
OUT_OF_LINE void PARSER::operand(OPR kind, const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMBOL op = sc.sym;
  SOURCEPOS at = here();  // a division by zero is reported at its operator
  getsym();
  if (kind == opr_mul) {
    factor(fsys, tx, lev);
    gen(opr, 0, op == times ? opr_mul : op == slash ? opr_div : opr_mod, at);
  } else {
    term(fsys, tx, lev);
    if (kind == opr_add) {
      gen(opr, 0, op == plus ? opr_add : opr_sub, at);
    } else if (op == minus) {
      gen(opr, 0, opr_neg, at);
    }
  }
}

// factor = ident | number | "(" expression ")"
//
// A lod or lit comes from its name or number.
void PARSER::factor(const SYMSET& fsys, std::int16_t tx, std::int16_t lev) {
  SYMSET lparen_only;
  nuluj(lparen_only);
  lparen_only.flag[lparen] = 1;
  test(sets.facbegsys, fsys, 24, COND::factor_start);
  while (sets.facbegsys[sc.sym]) {
    if (sc.sym == ident) {
      name_factor(tx, lev);
    } else if (sc.sym == number) {
      number_factor();
    } else {
      Nesting nest(*this, COND::incomplete_rparen);
      getsym();
      SYMSET pom = with(fsys, {rparen});
      expression(pom, tx, lev);
      if (sc.sym == rparen) nest.close();
      expect(rparen, 22, COND::rparen_expected);
    }
    test(fsys, lparen_only, 23, COND::operator_expected);
  }
}

// A factor's name and its number (see OUT_OF_LINE).
OUT_OF_LINE void PARSER::name_factor(std::int16_t tx, std::int16_t lev) {
  std::int16_t i = lookup(tx);
  if (i == 0) {
    error(1, COND::undeclared_in_expression);
  } else {
    const TABENTRY& e = entry(i);
    switch (e.kind) {
      case constant: gen(lit, 0, e.val()); break;
      case variable: {
        SOURCEPOS at = here();
        gen(lod, lev - e.vp.level, e.vp.adr, at);
        NOTE& n = tab.note[i];
        if (n.first_read.line == 0) n.first_read = at;
        break;
      }
      case procedure: error(21, COND::procedure_in_expression); break;
    }
  }
  getsym();
}

OUT_OF_LINE void PARSER::number_factor() {
  if (sc.num > LITERAL_MAX) {
    error(31, COND::number_too_big);
    sc.num = 0;
  }
  gen(lit, 0, sc.num);
  getsym();
}

}  // namespace pl0

// diagnostics/errors.h: owns the meaning of every error number, in English,
// and the wording of each condition that a reporting site names, as
// docs/errors.md gives them (a test keeps the three the same).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pl0 {

// The meaning of error n, or nullptr for a number that is never reported.
const char* error_meaning(int n);

// Where a report's mark stands:
// at_symbol:   on the symbol the compiler holds (the classic marker's symbol);
// after_last:  just after the symbol before it, where something is missing;
// after_symbol: just after the symbol the compiler holds, the last one read
//              (the source ended);
// machine:     on the symbol that the failing instruction comes from.
enum class MARK : std::int8_t { at_symbol, after_last, after_symbol, machine };

// What a report is: a numbered error, the source's early end (an error
// without a number that ends the compilation), or a warning.
enum class KIND : std::int8_t { error, incomplete, warning };

// ORDER CONDITIONS: every condition that a site of the compiler or the
// machine reports, X(id, number, kind, mark, wording), numbered errors in
// ascending order of number. docs/errors.md lists each wording under its
// number (a test compares them). The wording's holes:
//   {symbol}  the symbol the mark stands on, or the one found after the mark,
//             as the source spells it (the whole name, not its first ten
//             characters);
//   {before}  the symbol just before the mark;
//   {other}   another name that the condition is about;
//   {line}    the line of that name, or of what is still open.
// A limit written in a wording is checked against base/limits.h by a test.
#define PL0_CONDITION_LIST(X)                                                                     \
  X(const_becomes, 1, error, at_symbol, "a constant is defined with '=', not '{symbol}'")         \
  X(undeclared_in_expression, 1, error, at_symbol, "'{symbol}' is not declared")                  \
  X(const_without_number, 2, error, at_symbol,                                                    \
    "a number expected after '{before}', found '{symbol}'")                                       \
  X(const_without_equals, 3, error, at_symbol, "'=' expected after '{before}', found '{symbol}'") \
  X(no_constant_name, 4, error, at_symbol,                                                        \
    "a constant's name expected after '{before}', found '{symbol}'")                              \
  X(no_variable_name, 4, error, at_symbol,                                                        \
    "a variable's name expected after '{before}', found '{symbol}'")                              \
  X(no_procedure_name, 4, error, at_symbol,                                                       \
    "a procedure's name expected after '{before}', found '{symbol}'")                             \
  X(semicolon_after_constants, 5, error, after_last,                                              \
    "';' expected after '{before}' to end the constant definitions, found '{symbol}'")            \
  X(semicolon_after_variables, 5, error, after_last,                                              \
    "';' expected after '{before}' to end the variable declarations, found '{symbol}'")           \
  X(semicolon_after_procedure_name, 5, error, after_last,                                         \
    "';' expected after '{before}' to end the procedure's heading, found '{symbol}'")             \
  X(semicolon_after_procedure, 5, error, after_last,                                              \
    "';' expected after '{before}' to end the procedure, found '{symbol}'")                       \
  X(after_procedure, 6, error, at_symbol,                                                         \
    "a procedure or a statement expected after the procedure, found '{symbol}'")                  \
  X(after_declarations, 7, error, at_symbol,                                                      \
    "a statement expected after the declarations, found '{symbol}'")                              \
  X(after_body, 8, error, at_symbol, "'{symbol}' cannot follow the body of a block")              \
  X(no_period, 9, error, after_last,                                                              \
    "'.' expected after '{before}' to end the program, found '{symbol}'")                         \
  X(statement_start, 10, error, at_symbol, "a statement cannot start with '{symbol}'")            \
  X(semicolon_between_statements, 10, error, after_last,                                          \
    "';' expected after '{before}' between two statements, found '{symbol}'")                     \
  X(undeclared_target, 11, error, at_symbol, "cannot assign to '{symbol}': it is not declared")   \
  X(undeclared_procedure, 11, error, at_symbol, "cannot call '{symbol}': it is not declared")     \
  X(assign_to_constant, 12, error, at_symbol, "cannot assign to '{symbol}': it is a constant")    \
  X(assign_to_procedure, 12, error, at_symbol, "cannot assign to '{symbol}': it is a procedure")  \
  X(becomes_expected, 13, error, at_symbol, "':=' expected after '{before}', found '{symbol}'")   \
  X(call_without_name, 14, error, at_symbol,                                                      \
    "a procedure's name expected after 'call', found '{symbol}'")                                 \
  X(call_of_constant, 15, error, at_symbol, "cannot call '{symbol}': it is a constant")           \
  X(call_of_variable, 15, error, at_symbol, "cannot call '{symbol}': it is a variable")           \
  X(then_expected, 16, error, at_symbol, "'then' expected before '{symbol}'")                     \
  X(then_missing, 16, error, after_last, "'then' expected after '{before}', found '{symbol}'")    \
  X(end_expected, 17, error, at_symbol, "'end' expected before '{symbol}'")                       \
  X(do_expected, 18, error, at_symbol, "'do' expected before '{symbol}'")                         \
  X(do_missing, 18, error, after_last, "'do' expected after '{before}', found '{symbol}'")        \
  X(semicolon_after_statement, 19, error, after_last,                                             \
    "';' expected after '{before}', found '{symbol}'")                                            \
  X(after_statement, 19, error, at_symbol, "'{symbol}' cannot follow a statement")                \
  X(procedure_in_expression, 21, error, at_symbol, "'{symbol}' is a procedure: it has no value")  \
  X(rparen_expected, 22, error, after_last, "')' expected after '{before}', found '{symbol}'")    \
  X(relation_expected, 22, error, after_last,                                                     \
    "'=', '#', '<', '<=', '>' or '>=' expected after '{before}', found '{symbol}'")               \
  X(operator_expected, 23, error, after_last,                                                     \
    "';' or an operator expected after '{before}', found '{symbol}'")                             \
  X(factor_start, 24, error, at_symbol, "an expression cannot start with '{symbol}'")             \
  X(number_too_long, 30, error, at_symbol, "the number {symbol} has more than 5 digits")          \
  X(constant_too_big, 31, error, at_symbol, "the constant's value {symbol} is above 2048")        \
  X(number_too_big, 31, error, at_symbol, "the number {symbol} is above 2048")                    \
  X(division_by_zero, 31, error, machine, "division by zero")                                     \
  X(nested_too_deeply, 32, error, at_symbol,                                                      \
    "this block is nested more than 3 levels below the main program")                             \
  X(incomplete_empty, 0, incomplete, after_symbol,                                                \
    "program incompleted: the source holds no program")                                           \
  X(incomplete_period, 0, incomplete, after_symbol,                                               \
    "program incompleted: the source ends after '{before}', before the final '.'")                \
  X(incomplete_skipping, 0, incomplete, after_symbol,                                             \
    "program incompleted: the source ends after '{before}', while symbols are skipped after an "  \
    "error")                                                                                      \
  X(incomplete_end, 0, incomplete, after_symbol,                                                  \
    "program incompleted: the source ends after '{before}', before the 'end' of the 'begin' on "  \
    "line {line}")                                                                                \
  X(incomplete_rparen, 0, incomplete, after_symbol,                                               \
    "program incompleted: the source ends after '{before}', before the ')' of the '(' on line "   \
    "{line}")                                                                                     \
  X(same_first_ten, 0, warning, at_symbol,                                                        \
    "'{symbol}' and '{other}' (line {line}) are one name: only the first 10 characters count")    \
  X(declared_twice, 0, warning, at_symbol,                                                        \
    "'{symbol}' is declared twice in this block (first on line {line})")                          \
  X(never_assigned, 0, warning, at_symbol,                                                        \
    "the variable '{symbol}' is read but never assigned a value")                                 \
  X(empty_then, 0, warning, at_symbol,                                                            \
    "the 'if' does nothing: the '{symbol}' right after 'then' ends it")                           \
  X(empty_do, 0, warning, at_symbol,                                                              \
    "the loop's body is empty: the '{symbol}' right after 'do' ends it")

#define PL0_CONDITION_ENUMERATOR(id, ...) id,
// none: a number that no site reports (only a test does so).
enum class COND : std::int16_t { PL0_CONDITION_LIST(PL0_CONDITION_ENUMERATOR) none };
#undef PL0_CONDITION_ENUMERATOR

struct CONDINFO {
  COND id;
  const char* name;  // the enumerator's name
  int n;             // the error number; 0 for none
  KIND kind;
  MARK mark;
  const char* wording;
};

#define PL0_CONDINFO(id, n, kind, mark, wording) \
  CONDINFO{COND::id, #id, n, KIND::kind, MARK::mark, wording},
inline constexpr CONDINFO condition_info[] = {PL0_CONDITION_LIST(PL0_CONDINFO)};
#undef PL0_CONDINFO
inline constexpr int COND_COUNT = sizeof condition_info / sizeof condition_info[0];

// The row of c; c is not none.
constexpr const CONDINFO& info(COND c) { return condition_info[static_cast<int>(c)]; }

// The condition of a report whose site names none: the machine's for a
// number that the machine reports (31), else the number's first one, or
// none for a number without conditions.
COND default_condition(int n);

// What fills a wording's holes.
struct HOLES {
  std::string_view symbol, before, other;
  int line = 0;
};

// The wording of c with its holes filled; for none, the meaning of n (or
// "unknown error").
std::string condition_text(COND c, const HOLES& h, int n = 0);

}  // namespace pl0

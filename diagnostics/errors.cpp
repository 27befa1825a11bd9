#include "diagnostics/errors.h"

namespace pl0 {

namespace {

struct Meaning {
  int n;
  const char* text;
};

// In ascending order of number; the numbers 20 and 25 to 29 are never
// reported.
constexpr Meaning meanings[] = {
    {1, "\":=\" for \"=\", or an undeclared name in an expression"},
    {2, "no number after \"=\" in a constant definition"},
    {3, "no \"=\" after a constant's name"},
    {4, "no identifier after \"const\", \"var\", \"procedure\" or a comma"},
    {5, "\";\" missing in the declarations"},
    {6, "wrong symbol after a procedure declaration"},
    {7, "a statement is expected after the declarations"},
    {8, "wrong symbol after a block's body"},
    {9, "a symbol other than \".\" after the main program"},
    {10, "a statement starts with a wrong symbol, or \";\" is missing between statements"},
    {11, "undeclared name in an assignment or a call"},
    {12, "assignment to a constant or a procedure"},
    {13, "\":=\" expected"},
    {14, "no identifier after \"call\""},
    {15, "call of a constant or a variable"},
    {16, "\"then\" missing"},
    {17, "\"end\" missing"},
    {18, "\"do\" missing"},
    {19, "wrong symbol after a statement"},
    {21, "procedure name in an expression"},
    {22, "\")\" missing, or no relation in a condition"},
    {23, "wrong symbol after a factor"},
    {24, "an expression cannot start with this symbol"},
    {30, "number with more than 5 digits"},
    {31, "number above 2048, or division by zero while running"},
    {32, "blocks nested too deeply"},
};

}  // namespace

const char* error_meaning(int n) {
  for (const Meaning& m : meanings) {
    if (m.n == n) return m.text;
  }
  return nullptr;
}

}  // namespace pl0

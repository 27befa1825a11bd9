// layout/layout.h: owns the one layout of a PL/0 program, as the examples
// are written: two blanks a level; a procedure's declarations one level in,
// its body at its heading's level (a lone statement one level in, with the
// declarations); one statement a line, "begin" and "end"
// on lines of their own, and the statement of an "if" or a "while" on the
// same line unless it is a "begin"; a blank on both sides of an operator,
// none inside parentheses or after a sign.
//
// Only blanks and line ends change: the symbols stay the same, one for
// one, so the program compiles to the same code. A source whose symbols do
// not make a program of the grammar, or that holds what the compiler
// skips (bytes above 127, control characters) or cannot read (a line
// over its limit), is refused and left as it is. Laying out a laid-out
// program changes nothing.
#pragma once
#include <string>
#include <string_view>

namespace pl0 {

struct LAYOUT {
  std::string text;     // the program laid out; empty when refused
  std::string refusal;  // why it is left as it is, in a sentence; empty when laid out
  int line = 0;         // the line that the refusal is about, 0 for none
};

LAYOUT layout(std::string_view source);

}  // namespace pl0

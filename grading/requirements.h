// grading/requirements.h: the requirements a SPEC may set on a program's
// form, each checked on the code it compiles to, not on its text, so that
// a comment or a name never meets or misses one:
//   procedure          it declares a procedure (a block of its own)
//   recursion          a procedure calls itself, directly or through others
//   no OP              no instruction of the operator OP (+ - * / % odd
//                      = # < <= > >=, as the source writes them)
//   no literal answer  no number in the code, written or a constant's,
//                      equal to an expected value of the case, but 0 and 1
//                      and the constants that the case sets
#pragma once
#include <string>

#include "driver/run.h"
#include "grading/assignment.h"

namespace pl0 {

// Reads WHAT of "require: WHAT": false with the problem in why.
bool parse_requirement(const std::string& what, Requirement& r, std::string& why);

// The requirement as the SPEC writes it.
std::string requirement_name(const Requirement& r);

// Why the program that st holds, compiled without errors from source for
// case c, misses r: "no procedure calls itself"; empty when it meets it.
std::string missed(const Requirement& r, const RUNSTATE& st, const std::string& source,
                   const Case& c);

}  // namespace pl0

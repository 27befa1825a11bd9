// diagnostics/errors.h: owns the meaning of every error number, in English,
// as docs/errors.md gives it (a test keeps the two the same).
#pragma once

namespace pl0 {

// The meaning of error n, or nullptr for a number that is never reported.
const char* error_meaning(int n);

}  // namespace pl0

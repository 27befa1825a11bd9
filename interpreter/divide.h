// interpreter/divide.h: division of a 16-bit value by a constant without a
// divide instruction. The engine precomputes the reciprocal once, when it
// translates the code.
#pragma once
#include <cstdint>

namespace pl0 {

// floor(2^32 / |d|) + 1, for d != 0: a little above 2^32 / |d|, so that the
// product below is never exact. Fits 33 bits.
constexpr std::int64_t reciprocal(int d) {
  std::int64_t m = d < 0 ? -static_cast<std::int64_t>(d) : d;
  return (std::int64_t{1} << 32) / m + 1;
}

// The quotient of n / d, truncated toward zero, as int (before the wrap to
// 16 bits), for every n in -32768..32767 and d != 0 with m = reciprocal(d):
// n * m / 2^32 lies just below n / |d|, by less than 1/|d|, so its floor is
// the truncated quotient for n >= 0 and one below it for n < 0. Hence
// -32768 / -1 gives 32768, which wraps to -32768, with remainder 0.
constexpr int divide(int n, int d, std::int64_t m) {
  int q = static_cast<int>((n * m) >> 32) + (n < 0 ? 1 : 0);
  return d < 0 ? -q : q;
}

// The same for a divisor known at translation to be positive: no test of
// its sign, and the correction for a negative n without a branch.
constexpr int divide_positive(int n, std::int64_t m) {
  return static_cast<int>((n * m) >> 32) - (n >> 31);
}

}  // namespace pl0

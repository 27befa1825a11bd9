// base/format.h: the one printf-style formatter of the system. The console,
// the fatal messages and the listing each format one short item at a time
// into a buffer of FORMAT_SIZE bytes and take what it returns.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/limits.h"

namespace pl0 {

// Formats into buf, which holds FORMAT_SIZE bytes, and returns the number
// of bytes kept: a longer item is cut to FORMAT_SIZE - 1 bytes, a format
// that fails keeps none.
__attribute__((format(printf, 2, 0))) inline std::size_t vformat(char (&buf)[FORMAT_SIZE],
                                                                 const char* fmt, va_list ap) {
  int n = std::vsnprintf(buf, FORMAT_SIZE, fmt, ap);
  if (n < 0) return 0;
  std::size_t len = static_cast<std::size_t>(n);
  return len < FORMAT_SIZE ? len : FORMAT_SIZE - 1;
}

// The listings write a line for every instruction and every name, so their
// fields are written by hand, each as printf writes it: put_int as "%*d"
// (right-aligned in width, wider when the number needs more), put_text as
// "%.*s" (at most max characters). Each writes at pos and returns the
// position after; a line of them needs no more than FORMAT_SIZE bytes.
inline char* put_int(char* pos, int v, int width) {
  char digits[12];
  char* d = digits + sizeof digits;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    *--d = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--d = '-';
  std::size_t n = static_cast<std::size_t>(digits + sizeof digits - d);
  for (std::size_t k = n; k < static_cast<std::size_t>(width); ++k) *pos++ = ' ';
  std::memcpy(pos, d, n);
  return pos + n;
}

inline char* put_text(char* pos, const char* s, std::size_t max) {
  std::size_t n = strnlen(s, max);
  std::memcpy(pos, s, n);
  return pos + n;
}

}  // namespace pl0

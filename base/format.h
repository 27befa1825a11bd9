// base/format.h: the one printf-style formatter of the system. The console,
// the fatal messages and the listing each format one short item at a time
// into a buffer of FORMAT_SIZE bytes and take what it returns.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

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

}  // namespace pl0

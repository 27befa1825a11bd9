// interpreter/word.h: every value the machine computes passes through here.
#pragma once
#include <cstdint>

namespace pl0 {

// Computes in int and wraps once to 16 bits; since C++20 the conversion is
// modular, so 32767 + 1 gives -32768 and -32768 / -1 gives -32768.
constexpr std::int16_t wrap(int v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

}  // namespace pl0

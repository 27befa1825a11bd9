// scanner/symbol.h: the lexical symbols and the text of a name.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/limits.h"

namespace pl0 {

// ORDER: the values are fixed; sets are indexed by them.
enum SYMBOL : std::int16_t {
  null,
  ident,
  number,
  plus,
  minus,
  times,
  slash,
  modulo,
  oddsym,
  eql,
  neq,
  lss,
  leq,
  gtr,
  geq,
  lparen,
  rparen,
  comma,
  semicolon,
  period,
  becomes,
  beginsym,
  endsym,
  ifsym,
  thensym,
  whilesym,
  dosym,
  callsym,
  constsym,
  varsym,
  procsym,
};
inline constexpr int SYMBOL_COUNT = 31;

// Up to ten characters and a terminator; a full-length name holds all ten.
struct ALFA {
  char text[ALFA_LEN + 1] = {};
  friend bool operator==(const ALFA& x, const ALFA& y) { return std::strcmp(x.text, y.text) == 0; }
};

// Compares two names as strings by character codes.
inline int compare(const ALFA& x, const ALFA& y) { return std::strcmp(x.text, y.text); }

}  // namespace pl0

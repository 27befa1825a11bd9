// scanner/scanner.h: owns sym, id, num and the single-character table.
// getsym turns the characters that getch delivers into one symbol per call,
// always holding one character ahead in the source's ch, and records in the
// source where the symbol stands, so that a report can mark and name it.
#pragma once
#include <cstdint>

#include "base/place.h"
#include "scanner/source.h"
#include "scanner/symbol.h"

namespace pl0 {

// The keywords. ORDER: word[] stays sorted by character code, because
// getsym searches it by halves; wsym[k] is the symbol of word[k]. The
// playground's keyword list is generated from word[].
inline constexpr int NORW = 11;
inline constexpr const char* word[NORW] = {"begin", "call",      "const", "do",  "end",  "if",
                                           "odd",   "procedure", "then",  "var", "while"};
inline constexpr SYMBOL wsym[NORW] = {beginsym, callsym, constsym, dosym,  endsym,  ifsym,
                                      oddsym,   procsym, thensym,  varsym, whilesym};

// The fourteen single characters, which init_ssym copies into ssym; the
// playground spells the symbols by them.
struct SingleChar {
  char c;
  SYMBOL s;
};
inline constexpr SingleChar single_chars[] = {
    {'+', plus},   {'-', minus},  {'*', times}, {'/', slash},     {'%', modulo},
    {'(', lparen}, {')', rparen}, {'=', eql},   {',', comma},     {'.', period},
    {'#', neq},    {'<', lss},    {'>', gtr},   {';', semicolon},
};

struct SCANNER {
  explicit SCANNER(Source& rd) : rd(rd) {}
  Source& rd;             // the source reader
  SYMBOL sym = null;      // the symbol just read
  ALFA id;                // the last identifier or keyword
  std::int16_t num = 0;   // the last number, saturated at 32767
  ALFA a;                 // work buffer of an identifier
  SYMBOL ssym[256] = {};  // symbol of each single character

  // The place of sym, for messages and the code store: getsym records where
  // each symbol starts and ends in the source (rd.symbol, and rd.previous
  // for the one before).
  SOURCEPOS place() const { return rd.place_of(rd.symbol); }

  // Fills ssym with the fourteen single-character symbols.
  void init_ssym();
  void getsym();
};

}  // namespace pl0

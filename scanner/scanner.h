// scanner/scanner.h: owns sym, id, num and the single-character table.
// getsym turns the characters that getch delivers into one symbol per call,
// always holding one character ahead in the reader's ch.
#pragma once
#include <cstdint>

#include "driver/reader.h"
#include "scanner/symbol.h"

namespace pl0 {

struct SCANNER {
  explicit SCANNER(SOURCEREADER& rd) : rd(rd) {}
  SOURCEREADER& rd;
  SYMBOL sym = null;      // the symbol just read
  ALFA id;                // the last identifier or keyword
  std::int16_t num = 0;   // the last number, saturated at 32767
  ALFA a;                 // work buffer of an identifier
  SYMBOL ssym[256] = {};  // symbol of each single character
  // Where sym starts: its line, and the index of its first character in
  // the reader's line, which still holds that line while sym is current.
  int symline = 0;
  std::int16_t symcc = 0;

  // The place of sym, for messages.
  SOURCEPOS place() const { return {symline, display_column(rd.line, symcc)}; }

  // Fills ssym with the fourteen single-character symbols.
  void init_ssym();
  void getsym();
};

}  // namespace pl0

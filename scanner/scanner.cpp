/*
 * Cuts the character stream into symbols, choosing a branch by the one character already held in
 * ch, so a branch has to leave ch on the first character it did not use. init_ssym must run before
 * the first getsym, or operators and punctuation read through ssym come out as null. The watcher
 * is told last, once sym and its place are complete.
 */
#include "scanner/scanner.h"

#include "scanner/watch.h"

namespace pl0 {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void SCANNER::init_ssym() {
  for (SYMBOL& s : ssym) s = null;
  for (const SingleChar& e : single_chars) ssym[static_cast<unsigned char>(e.c)] = e.s;
}

void SCANNER::getsym() {
  char& ch = rd.ch;
  // Blanks: ch is signed, so bytes above 127 are skipped with the controls.
  while (static_cast<signed char>(ch) <= ' ') rd.getch();
  rd.previous = rd.symbol;
  rd.symbol.line = rd.lineno;
  rd.symbol.begin = static_cast<std::int16_t>(rd.cc - 1);

  if (is_lower(ch)) {
    // identifier = letter { letter | digit }, significant to ten characters
    int k = 0;
    do {
      if (k < ALFA_LEN) a.text[k++] = ch;
      rd.getch();
    } while (is_lower(ch) || is_digit(ch));
    a.text[k] = '\0';
    id = a;
    int i = 0, j = NORW - 1;
    do {
      k = (i + j) / 2;
      int c = std::strcmp(id.text, word[k]);
      if (c <= 0) j = k - 1;
      if (c >= 0) i = k + 1;
    } while (i <= j);
    // A match moves both bounds, leaving i - 1 above j, while a miss ends with i - 1 equal to j.
    // For "do", k goes 5, 2, 3, then j = 2 and i = 4, so wsym[3] is taken.
    sym = i - 1 > j ? wsym[k] : ident;
  } else if (is_digit(ch)) {
    // number = digit { digit }, saturating instead of wrapping
    int k = 0, v = 0;
    sym = number;
    do {
      v = 10 * v + (ch - '0');
      if (v > NUMBER_CEILING) v = NUMBER_CEILING;
      ++k;
      rd.getch();
    } while (is_digit(ch));
    num = static_cast<std::int16_t>(v);
    if (k > DIGITS_MAX) {
      // Set early because scan_error reports at the symbol held, whose end would still be the old
      // one.
      rd.symbol.end = static_cast<std::int16_t>(rd.cc - 1);
      rd.scan_error(30);
    }
  } else if (ch == ':') {
    rd.getch();
    if (ch == '=') {
      sym = becomes;
      rd.getch();
    } else {
      sym = null;
    }
  } else if (ch == '<') {
    rd.getch();
    if (ch == '=') {
      sym = leq;
      rd.getch();
    } else if (ch == '>') {
      sym = neq;
      rd.getch();
    } else {
      sym = lss;
    }
  } else if (ch == '>') {
    rd.getch();
    if (ch == '=') {
      sym = geq;
      rd.getch();
    } else {
      sym = gtr;
    }
  } else {
    sym = ssym[static_cast<unsigned char>(ch)];
    rd.getch();
  }
  rd.symbol.end = static_cast<std::int16_t>(rd.cc - 1);
  if (rd.watch != nullptr) rd.watch->read();
}

}  // namespace pl0

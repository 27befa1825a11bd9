#include "base/place.h"

namespace pl0 {

namespace {

// How many bytes the character at u[k] takes, of the len bytes there are:
// a lead byte takes as many continuation bytes as it announces; a broken
// sequence counts byte by byte.
int char_length(const unsigned char* u, int k, int len) {
  unsigned char c = u[k];
  int more = c >= 0xC2 && c <= 0xDF   ? 1
             : c >= 0xE0 && c <= 0xEF ? 2
             : c >= 0xF0 && c <= 0xF4 ? 3
                                      : 0;
  int n = 1;
  while (n <= more && k + n < len && (u[k + n] & 0xC0) == 0x80) ++n;
  return n == more + 1 ? n : 1;
}

// The column after a character of the given first byte at column (from 0).
int next_column(unsigned char c, int column) {
  return c == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

}  // namespace

int display_column(const char* text, int index) {
  const auto* u = reinterpret_cast<const unsigned char*>(text);
  int column = 0, k = 0;
  while (k < index) {
    column = next_column(u[k], column);
    k += char_length(u, k, index);
  }
  return column + 1;
}

int column_index(const char* text, int len, int column) {
  const auto* u = reinterpret_cast<const unsigned char*>(text);
  int at = 1, k = 0;
  while (k < len && at < column) {
    at = next_column(u[k], at - 1) + 1;
    k += char_length(u, k, len);
  }
  return k;
}

std::string indent_to(std::string_view text, int column) {
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  int len = static_cast<int>(text.size());
  std::string out;
  int at = 1, k = 0;
  while (k < len && at < column) {
    out += u[k] == '\t' ? '\t' : ' ';
    at = next_column(u[k], at - 1) + 1;
    k += char_length(u, k, len);
  }
  if (at < column) out.append(static_cast<std::size_t>(column - at), ' ');
  return out;
}

}  // namespace pl0

/*
 * Keeps a document's text with the offset of each line's start, and converts between byte offsets,
 * protocol positions (lines from 0, characters in UTF-16 units) and the compiler's places (lines
 * and columns from 1). assign builds the line table and replace goes through it, so table and text
 * stay in step. Places pass through as_read, because the compiler's columns leave out CR bytes.
 */
#include "lsp/text.h"

#include <algorithm>

namespace pl0::lsp {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// A lead byte of four, whose character takes two UTF-16 units.
bool four_bytes(char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; }

// The line as the compiler reads it, its CR bytes dropped, and for each of
// its bytes the index of that byte in the line.
struct READLINE {
  std::string text;
  // Holds one entry more than text, for the end: "a\rb" gives text "ab" and from 0, 2, 3.
  std::vector<std::size_t> from;
};

READLINE as_read(std::string_view line) {
  READLINE r;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] == '\r') continue;
    r.text += line[k];
    r.from.push_back(k);
  }
  // Past the last byte read, not past a CR that ends the line.
  r.from.push_back(r.from.empty() ? 0 : r.from.back() + 1);
  return r;
}

}  // namespace

int utf16_length(std::string_view s) {
  int n = 0;
  for (char c : s) {
    if (!continuation(c)) n += four_bytes(c) ? 2 : 1;
  }
  return n;
}

// Stops at the end of s when units runs past it. A count that ends inside a four-byte character
// takes it whole: 1 unit gives offset 4.
std::size_t utf16_offset(std::string_view s, int units) {
  std::size_t k = 0;
  while (k < s.size() && units > 0) {
    units -= four_bytes(s[k]) ? 2 : 1;
    ++k;
    while (k < s.size() && continuation(s[k])) ++k;
  }
  return k;
}

void Text::assign(std::string text) {
  text_ = std::move(text);
  starts_.assign(1, 0);
  for (std::size_t k = 0; k < text_.size(); ++k) {
    if (text_[k] == '\n') starts_.push_back(k + 1);
  }
}

std::string_view Text::line(int k) const {
  if (k < 0 || k >= lines()) return {};
  std::size_t begin = starts_[static_cast<std::size_t>(k)];
  std::size_t end = k + 1 < lines() ? starts_[static_cast<std::size_t>(k) + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

std::size_t Text::offset(Position p) const {
  if (p.line < 0) return 0;
  if (p.line >= lines()) return text_.size();
  std::string_view l = line(p.line);
  return starts_[static_cast<std::size_t>(p.line)] + utf16_offset(l, std::max(p.character, 0));
}

Position Text::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  int k = static_cast<int>(it - starts_.begin()) - 1;
  std::size_t begin = starts_[static_cast<std::size_t>(k)];
  return {k, utf16_length(std::string_view(text_).substr(begin, offset - begin))};
}

void Text::replace(Range r, std::string_view what) {
  std::size_t a = offset(r.start), b = offset(r.end);
  if (b < a) std::swap(a, b);
  std::string next = text_.substr(0, a);
  next += what;
  next += std::string_view(text_).substr(b);
  assign(std::move(next));
}

Range Text::range(const SOURCEPOS& at) const {
  int k = at.line - 1;
  if (k < 0) return {};
  if (k >= lines()) {
    Position end = position(text_.size());
    return {end, end};
  }
  std::string_view l = line(k);
  READLINE r = as_read(l);
  int len = static_cast<int>(r.text.size());
  int first = column_index(r.text.c_str(), len, std::max(at.column, 1));
  int last = column_index(r.text.c_str(), len, std::max(at.column, 1) + std::max(at.span, 1));
  auto units = [&](int index) {
    // from leads back to the line with its CRs, which positions count; its extra entry serves an
    // index at the line's end.
    return utf16_length(l.substr(0, r.from[static_cast<std::size_t>(index)]));
  };
  return {{k, units(first)}, {k, units(std::max(last, first))}};
}

SOURCEPOS Text::place(Position p) const {
  std::string_view l = line(p.line);
  std::size_t byte = utf16_offset(l, std::max(p.character, 0));
  READLINE r = as_read(l);
  // A position on a dropped CR moves on to the next byte kept, or to the end entry.
  std::size_t index = 0;
  while (index + 1 < r.from.size() && r.from[index] < byte) ++index;
  return {p.line + 1, display_column(r.text.c_str(), static_cast<int>(index)), 0};
}

}  // namespace pl0::lsp

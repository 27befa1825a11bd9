// lsp/text.h: owns an open document's text and the two ways of counting
// places in it: the compiler's (line from 1, columns with tab stops every
// 8 and a UTF-8 sequence as one, base/place.h) and an editor's (line and
// character from 0, the character counted in UTF-16 code units).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/place.h"

namespace pl0::lsp {

// A place as an editor counts it.
struct Position {
  int line = 0;
  int character = 0;
  friend bool operator==(const Position&, const Position&) = default;
  friend auto operator<=>(const Position&, const Position&) = default;
};

struct Range {
  Position start, end;
  friend bool operator==(const Range&, const Range&) = default;
};

class Text {
 public:
  Text() = default;
  explicit Text(std::string text) { assign(std::move(text)); }
  void assign(std::string text);
  const std::string& str() const { return text_; }
  std::size_t size() const { return text_.size(); }
  int lines() const { return static_cast<int>(starts_.size()); }
  // Line k (from 0) without its line end.
  std::string_view line(int k) const;

  // The byte offset of an editor's place, clamped into the text.
  std::size_t offset(Position p) const;
  Position position(std::size_t offset) const;
  // Replaces the text in r with what.
  void replace(Range r, std::string_view what);

  // The range of a place the compiler gives (its span, or one column when
  // it has none); the whole of an empty line's end when it lies past it.
  Range range(const SOURCEPOS& at) const;
  // The compiler's place of an editor's one: line from 1, column as the
  // compiler counts it.
  SOURCEPOS place(Position p) const;

 private:
  std::string text_;
  std::vector<std::size_t> starts_{0};  // where each line begins
};

// The UTF-16 code units of a UTF-8 text.
int utf16_length(std::string_view s);
// The byte offset in s after units UTF-16 code units, clamped to s.
std::size_t utf16_offset(std::string_view s, int units);

}  // namespace pl0::lsp

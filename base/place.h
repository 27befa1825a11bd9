// base/place.h: places in the source, as every report and every
// instruction's record gives them, and the column rule they are counted by.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pl0 {

// A place in the source as editors count it: the line from 1, the column
// from 1 with tab stops every 8 columns and a UTF-8 sequence as one column.
struct SOURCEPOS {
  int line = 0;  // 0: no place known
  int column = 0;
  int span = 0;  // the columns it covers from column on; 0: not known
};

// The column, counted as in SOURCEPOS, at which text[index] stands.
int display_column(const char* text, int index);
// The index in text (of length len) of the character at a column counted
// as in SOURCEPOS; len when the column lies beyond the text.
int column_index(const char* text, int len, int column);

// The characters of text before column (counted as in SOURCEPOS) as
// blanks, tabs kept as tabs, and blanks for the columns past its end: what
// puts a caret under that column of text.
std::string indent_to(std::string_view text, int column);

// Where a symbol stands in the source: its line, and its first and
// past-the-end character in that line.
struct SYMPLACE {
  int line = 0;  // 0: no symbol read yet
  std::int16_t begin = 0, end = 0;
};

}  // namespace pl0

// grading/escape.h: names and messages as each report format can hold
// them, every byte kept.
//   JUnit (XML 1.0): a character XML cannot hold (a control character but
//     tab, line end and return; U+FFFE, U+FFFF; a byte that is not part of
//     valid UTF-8, an encoded surrogate among them) is written as \xHH, a
//     byte at a time, and a backslash as \\, so that a reader gets the
//     bytes back by undoing these two escapes. In an attribute a tab, a
//     line end and a return are character references (&#9; &#10; &#13;),
//     so that a parser does not read them as spaces.
//   JSON: a string of valid UTF-8 is kept as it is (control characters
//     as \u00XX); a byte that is not part of valid UTF-8 is the lone
//     surrogate U+DC00 + byte (\udcHH), as Python's "surrogateescape"
//     reads and writes file names: os.fsencode gives the bytes back, and
//     no two names give the same string.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pl0 {

// The length of the valid UTF-8 sequence that starts s[k], or 0 (an
// overlong form, a surrogate, past U+10FFFF, a cut sequence).
std::size_t utf8_length(std::string_view s, std::size_t k);

// s with what XML cannot hold as \xHH and a backslash as \\.
std::string xml_escaped(std::string_view s);
// xml_escaped(s) as the value of an attribute, quotes included.
std::string xml_attribute(std::string_view s);
// xml_escaped(s) as the text of an element.
std::string xml_text(std::string_view s);

// s as a JSON string, quotes included.
std::string json_string(std::string_view s);

}  // namespace pl0

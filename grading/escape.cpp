/*
 * Writes arbitrary bytes so that XML and JSON reports can hold them and a reader can get them
 * back. Both escapers step through the string by utf8_length, where 0 marks a single stray byte.
 * XML takes two passes, first xml_escaped and then the markup characters; JSON takes one.
 */
#include "grading/escape.h"

namespace pl0 {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void hex_byte(std::string& out, unsigned char c) {
  out += HEX[c >> 4];
  out += HEX[c & 15];
}

}  // namespace

// k must be less than s.size(), since s[k] is read unchecked.
std::size_t utf8_length(std::string_view s, std::size_t k) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(k);
  // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms, and
  // above 0xf4 lies past U+10FFFF.
  std::size_t n = c < 0x80                 ? 1
                  : c >= 0xc2 && c <= 0xdf ? 2
                  : c >= 0xe0 && c <= 0xef ? 3
                  : c >= 0xf0 && c <= 0xf4 ? 4
                                           : 0;
  if (n == 0 || k + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(k + i) & 0xc0) != 0x80) return 0;
  }
  // Some first bytes narrow the range of the second: e0 80 80 has the right shape but is overlong,
  // so it gives 0.
  unsigned char d = n > 1 ? byte(k + 1) : 0;
  if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90) ||
      (c == 0xf4 && d > 0x8f)) {
    return 0;  // overlong, a surrogate, or above U+10FFFF
  }
  return n;
}

std::string xml_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t k = 0; k < s.size();) {
    std::size_t n = utf8_length(s, k);
    unsigned char c = static_cast<unsigned char>(s[k]);
    bool control = n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    bool nonchar = n == 3 && c == 0xef && s[k + 1] == '\xbf' &&
                   (s[k + 2] == '\xbe' || s[k + 2] == '\xbf');  // U+FFFE, U+FFFF
    if (n == 0 || control || nonchar) {
      // A stray byte is passed alone, as the next one may start a valid sequence. U+FFFE is passed
      // whole, as \xef\xbf\xbe.
      std::size_t bytes = n == 0 ? 1 : n;
      for (std::size_t i = 0; i < bytes; ++i) {
        out += "\\x";
        hex_byte(out, static_cast<unsigned char>(s[k + i]));
      }
      k += bytes;
      continue;
    }
    // Without the doubling, a name that really contains \x41 would read back as an escaped byte.
    if (c == '\\') out += '\\';
    out.append(s.substr(k, n));
    k += n;
  }
  return out;
}

std::string xml_attribute(std::string_view s) {
  std::string out = "\"";
  // Going byte by byte cannot split a character: the bytes of longer UTF-8 sequences are all 0x80
  // or more and match no case.
  for (char c : xml_escaped(s)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c; break;
    }
  }
  return out + '"';
}

std::string xml_text(std::string_view s) {
  std::string out;
  for (char c : xml_escaped(s)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // An XML parser would turn a bare return into a line end.
      case '\r': out += "&#13;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (std::size_t k = 0; k < s.size();) {
    std::size_t n = utf8_length(s, k);
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (n == 0) {
      out += "\\udc";
      hex_byte(out, c);
      ++k;
      continue;
    }
    k += n;
    if (n > 1) {
      out.append(s.substr(k - n, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "\\u00";
      hex_byte(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

}  // namespace pl0

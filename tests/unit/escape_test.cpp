// The escapes of names in the JUnit and JSON reports: what is valid UTF-8
// and what XML 1.0 can hold, byte by byte at the edges of each range.
#include "grading/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace pl0 {
namespace {

TEST(Escape, XmlAndJsonAtTheEdges) {
  struct Case {
    std::string name, xml, json;
  };
  const Case cases[] = {
      {"plain.pl0", "plain.pl0", "\"plain.pl0\""},
      {"a\\b", "a\\\\b", "\"a\\\\b\""},
      {"tab\tnl\ncr\r", "tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\u000d\""},
      {"\x01\x1f\x7f", "\\x01\\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
      {"\xc3\xa9", "\xc3\xa9", "\"\xc3\xa9\""},                          // é
      {"\xc0\xaf", "\\xc0\\xaf", "\"\\udcc0\\udcaf\""},                  // overlong '/'
      {"\xe2\x82", "\\xe2\\x82", "\"\\udce2\\udc82\""},                  // cut short
      {"\xed\x9f\xbf", "\xed\x9f\xbf", "\"\xed\x9f\xbf\""},              // U+D7FF
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\udced\\udca0\\udc80\""},  // U+D800
      {"\xef\xbf\xbd", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},              // U+FFFD
      {"\xef\xbf\xbe", "\\xef\\xbf\\xbe", "\"\xef\xbf\xbe\""},           // U+FFFE
      {"\xef\xbf\xbf", "\\xef\\xbf\\xbf", "\"\xef\xbf\xbf\""},           // U+FFFF
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
      {"\xff", "\\xff", "\"\\udcff\""},
      {std::string("nul\0x", 5), "nul\\x00x", "\"nul\\u0000x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(xml_escaped(c.name), c.xml);
    EXPECT_EQ(json_string(c.name), c.json);
  }
}

// In an attribute the characters that a parser would read as a space are
// references, and the markup is escaped; in text a line end stays.
TEST(Escape, AttributeAndText) {
  EXPECT_EQ(xml_attribute("a\tb\nc\rd<&>\"'"), "\"a&#9;b&#10;c&#13;d&lt;&amp;&gt;&quot;'\"");
  EXPECT_EQ(xml_text("a\tb\nc\rd<&>\"\x01"), "a\tb\nc&#13;d&lt;&amp;&gt;\"\\x01");
}

}  // namespace
}  // namespace pl0

// The one layout of a program (layout/layout.h): over every example and
// golden source, laying out twice changes nothing and the laid-out program
// compiles to the same code with the same errors; a table of small cases
// pins the layout itself and its refusals.
#include "layout/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/analysis.h"
#include "tests/unit/sources.h"

namespace pl0 {
namespace {

std::vector<int> numbers(const lsp::ANALYSIS& a) {
  std::vector<int> out;
  for (const REPORT& r : a.reports) out.push_back(r.n);
  return out;
}

bool same_code(const lsp::ANALYSIS& a, const lsp::ANALYSIS& b) {
  if (a.code.size() != b.code.size()) return false;
  for (std::size_t k = 0; k < a.code.size(); ++k) {
    if (a.code[k].f != b.code[k].f || a.code[k].l != b.code[k].l || a.code[k].a != b.code[k].a) {
      return false;
    }
  }
  return true;
}

TEST(Layout, EverySourceKeepsItsCodeAndIsAFixedPoint) {
  int laid_out = 0, refused = 0;
  for (const auto& path : golden_sources_and_examples()) {
    SCOPED_TRACE(path.string());
    const std::string src = read_file(path);
    const LAYOUT once = layout(src);
    const lsp::ANALYSIS before = lsp::analyse(src);
    if (!once.refusal.empty()) {
      // Only a program that the compiler does not take whole is refused,
      // or one that holds bytes it skips, which a layout would drop.
      bool skipped = std::any_of(src.begin(), src.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < ' ' && c != '\n' && c != '\t' && c != '\r') || u > '~';
      });
      EXPECT_TRUE(before.errors > 0 || before.stop || !before.complete || skipped) << once.refusal;
      ++refused;
      continue;
    }
    ++laid_out;
    const LAYOUT twice = layout(once.text);
    EXPECT_EQ(twice.refusal, "");
    EXPECT_EQ(twice.text, once.text);
    const lsp::ANALYSIS after = lsp::analyse(once.text);
    EXPECT_TRUE(same_code(before, after));
    EXPECT_EQ(numbers(before), numbers(after));
    EXPECT_EQ(before.complete, after.complete);
  }
  EXPECT_GE(laid_out, 20);
  EXPECT_GE(refused, 1);
}

TEST(Layout, Cases) {
  struct Case {
    const char* src;
    const char* want;  // nullptr: refused
  };
  const Case cases[] = {
      // Blanks around operators, none after a sign or inside parentheses.
      {"var x;begin x:=-(1+2)*3 end.", "var x;\nbegin\n  x := -(1 + 2) * 3\nend.\n"},
      // Declarations one level in, the body at the heading's level.
      {"const a=1,b=2;var x;procedure p;var y;procedure q;y:=a;begin x:=b;call q end;call p.",
       "const a = 1, b = 2;\nvar x;\nprocedure p;\n  var y;\n  procedure q;\n    y := a;\n"
       "begin\n  x := b;\n  call q\nend;\ncall p.\n"},
      // A begin under if or while on a line of its own; a plain statement after it.
      {"var x;begin while x<3 do begin if odd x then x:=x+1; x:=x+1 end end.",
       "var x;\nbegin\n  while x < 3 do\n  begin\n    if odd x then x := x + 1;\n    x := x + 1\n"
       "  end\nend.\n"},
      // Empty statements stay, as their semicolons do.
      {"begin ; end.", "begin\n  ;\nend.\n"},
      {"var x; begin if x # 0 then ; x := 1 end.",
       "var x;\nbegin\n  if x # 0 then;\n  x := 1\nend.\n"},
      // Groups of constants after the first on lines of their own.
      {"const a = 1; b = 2; begin end.", "const a = 1;\n  b = 2;\nbegin\nend.\n"},
      // What the compiler would not take whole is left alone.
      {"var x; begin x = 1 end.", nullptr},
      {"Var x; begin end.", nullptr},
      {"var x; begin x := 1 end. x", nullptr},
      {"var x; begin x := 1 end", nullptr},
      {"var x; begin x := 1 { end.", nullptr},
      {"var x; begin x := 1 end. \xc3\xa9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    const LAYOUT l = layout(c.src);
    if (c.want == nullptr) {
      EXPECT_EQ(l.text, "");
      EXPECT_NE(l.refusal, "");
    } else {
      EXPECT_EQ(l.refusal, "");
      EXPECT_EQ(l.text, c.want);
      EXPECT_EQ(layout(l.text).text, l.text);
    }
  }
}

}  // namespace
}  // namespace pl0

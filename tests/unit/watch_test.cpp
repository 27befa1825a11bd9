// Watching the compiler (scanner/watch.h) through the playground's session:
// replaying the steps it keeps rebuilds the code and the identifier table
// the compilation ends with, each symbol read is spelled as the source
// spells it, each recovery names its stop set and the symbols it skips,
// and the blocks name every frame's procedure and variables.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "web/session.h"

namespace pl0 {
namespace {

std::string example(const char* name) {
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of a line from 1, and the index of a column counted as
// SOURCEPOS counts it (the sources here have no tabs and no UTF-8).
std::string line_of(const std::string& src, int line) {
  std::istringstream in(src);
  std::string text;
  for (int k = 0; k < line && std::getline(in, text); ++k) {
  }
  return text;
}

struct Source {
  const char* what;
  std::string text;
};

std::vector<Source> sources() {
  std::vector<Source> all = {
      {"two procedures reuse a slot",
       "procedure a;\n  var u;\nbegin u := 1 end;\nprocedure b;\n  var w, v;\n"
       "begin w := 2 end;\nbegin call a; call b end.\n"},
      {"errors", "const a := 1;\nvar x;\nbegin x := a + y end.\n"},
      {"skipping", "var x;\nbegin x := 1 2 3; x := 2 end.\n"},
      {"incomplete", "var x;\nbegin x := 1\n"},
  };
  for (const char* name :
       {"arithmetic.pl0", "errors.pl0", "loops.pl0", "recursion.pl0", "scope.pl0"}) {
    all.push_back({name, example(name)});
  }
  return all;
}

TEST(Watch, ReplayingTheStepsGivesTheCodeAndTheTable) {
  for (const Source& src : sources()) {
    SCOPED_TRACE(src.what);
    Session s;
    s.compile("prog.pl0", src.text);
    INSTRUCTION code[CODE_SIZE] = {};
    TABENTRY table[TABLE_SIZE] = {};
    int emitted = 0, last_entry = 0;
    for (const WATCHSTEP& w : s.watch_steps()) {
      switch (w.kind) {
        case Watch::emitted:
          EXPECT_EQ(w.n, emitted++);  // every instruction, in order
          code[w.n] = w.code;
          break;
        case Watch::fixed:
          ASSERT_LT(w.n, emitted);  // a jump emitted before
          EXPECT_TRUE(w.code.f == jmp || w.code.f == jpc);
          code[w.n] = w.code;
          break;
        case Watch::entered:
          table[w.n] = w.entry;
          last_entry = w.n;
          break;
        case Watch::filled: table[w.n] = w.entry; break;
        default: break;
      }
    }
    const CODESTORE& store = s.store();
    ASSERT_EQ(emitted, store.cx);
    for (int k = 0; k < store.cx; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(code[k].f, store.code[k].f);
      EXPECT_EQ(code[k].l, store.code[k].l);
      EXPECT_EQ(code[k].a, store.code[k].a);
    }
    const IDTABLE& tab = s.table();
    EXPECT_EQ(last_entry, tab.txpom);
    for (int i = 1; i <= tab.txpom; ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(table[i].name.text, tab.TABLE[i].name.text);
      EXPECT_EQ(table[i].kind, tab.TABLE[i].kind);
      EXPECT_EQ(table[i].vp.level, tab.TABLE[i].vp.level);
      EXPECT_EQ(table[i].vp.adr, tab.TABLE[i].vp.adr);
      EXPECT_EQ(table[i].vp.size, tab.TABLE[i].vp.size);
    }
  }
}

TEST(Watch, EachSymbolReadIsSpelledAsTheSourceSpellsIt) {
  for (const Source& src : sources()) {
    SCOPED_TRACE(src.what);
    Session s;
    s.compile("prog.pl0", src.text);
    int reads = 0;
    for (const WATCHSTEP& w : s.watch_steps()) {
      if (w.kind != Watch::read) continue;
      ++reads;
      ASSERT_EQ(w.from.line, w.to.line);
      std::string line = line_of(src.text, w.from.line) + " ";
      ASSERT_LE(w.to.column - 1, static_cast<int>(line.size()));
      EXPECT_EQ(w.text, line.substr(static_cast<std::size_t>(w.from.column - 1),
                                    static_cast<std::size_t>(w.to.column - w.from.column)));
      EXPECT_FALSE(w.text.empty());
    }
    EXPECT_GT(reads, 3);
  }
}

// The symbols a recovery skips: each symbol current when the next is read
// between recovering and recovered.
std::vector<std::vector<std::string>> skipped(const Session& s, std::vector<std::uint32_t>& stops) {
  std::vector<std::vector<std::string>> all;
  bool in = false;
  std::string current;
  for (const WATCHSTEP& w : s.watch_steps()) {
    switch (w.kind) {
      case Watch::recovering:
        in = true;
        all.emplace_back();
        stops.push_back(w.stop);
        break;
      case Watch::recovered: in = false; break;
      case Watch::read:
        if (in) all.back().push_back(current);
        current = w.text;
        break;
      default: break;
    }
  }
  return all;
}

TEST(Watch, RecoveryShowsItsStopSetAndTheSymbolsSkipped) {
  struct Case {
    const char* src;
    int error;  // the error reported just before
    std::vector<std::string> skipped;
    std::vector<SYMBOL> in_stop, not_in_stop;
  };
  const Case cases[] = {
      // after the factor 1: error 23, then 2 and 3 skipped up to ';'
      {"var x;\nbegin x := 1 2 3; x := 2 end.\n", 23, {"2", "3"}, {semicolon, endsym}, {number}},
      // a statement cannot start with ')': error 10 skips up to ';'
      {"var x;\nbegin ) ) ; x := 2 end.\n", 10, {")", ")"}, {semicolon, endsym}, {rparen}},
      // a recovery that skips nothing
      {"var x;\nbegin x := 1 end; x.\n", 8, {}, {period}, {ident}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Session s;
    s.compile("prog.pl0", c.src);
    std::vector<std::uint32_t> stops;
    auto all = skipped(s, stops);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), c.skipped);
    for (SYMBOL sym : c.in_stop) EXPECT_TRUE(stops.front() >> sym & 1) << sym;
    for (SYMBOL sym : c.not_in_stop) EXPECT_FALSE(stops.front() >> sym & 1) << sym;
    // The error comes just before its recovery.
    const auto& steps = s.watch_steps();
    for (std::size_t k = 0; k < steps.size(); ++k) {
      if (steps[k].kind != Watch::recovering) continue;
      ASSERT_GT(k, 0U);
      EXPECT_EQ(steps[k - 1].kind, Watch::error);
      EXPECT_EQ(steps[k - 1].n, c.error);
      break;
    }
  }
}

TEST(Watch, BlocksNameEachProcedureItsBodyAndItsVariables) {
  struct Want {
    const char* name;
    int level;
    std::vector<std::string> variables;  // at 3, 4, ...
  };
  struct Case {
    const char* what;
    std::string src;
    std::vector<Want> blocks;  // in the order their bodies begin
  };
  const Case cases[] = {
      {"scope.pl0",
       example("scope.pl0"),
       {{"inner", 2, {}}, {"outer", 1, {"x"}}, {"", 0, {"x", "depth"}}}},
      {"recursion.pl0", example("recursion.pl0"), {{"fact", 1, {}}, {"", 0, {"n", "f"}}}},
      // b's entries take the slots of a's: the blocks keep both
      {"slots reused",
       "procedure a;\n  var u;\nbegin u := 1 end;\nprocedure b;\n  var w, v;\n"
       "begin w := 2 end;\nbegin call a; call b end.\n",
       {{"a", 1, {"u"}}, {"b", 1, {"w", "v"}}, {"", 0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.compile("prog.pl0", c.src);
    ASSERT_EQ(s.phase(), Phase::ready);
    const auto& blocks = s.blocks();
    ASSERT_EQ(blocks.size(), c.blocks.size());
    const CODESTORE& store = s.store();
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      SCOPED_TRACE(k);
      const BLOCK& b = blocks[k];
      EXPECT_EQ(b.name, c.blocks[k].name);
      EXPECT_EQ(b.level, c.blocks[k].level);
      EXPECT_EQ(store.code[b.begin].f, ing);
      EXPECT_EQ(store.code[b.begin].a, b.size);
      ASSERT_GE(b.end, b.begin);
      EXPECT_EQ(store.code[b.end].f, ret);
      EXPECT_EQ(s.block_of(b.begin), static_cast<int>(k));
      EXPECT_EQ(s.block_of(b.end), static_cast<int>(k));
      EXPECT_EQ(b.size, FRAME_LINKS + static_cast<int>(c.blocks[k].variables.size()));
      ASSERT_EQ(b.variables.size(), c.blocks[k].variables.size());
      for (std::size_t j = 0; j < b.variables.size(); ++j) {
        EXPECT_EQ(b.variables[j].name, c.blocks[k].variables[j]);
        EXPECT_EQ(b.variables[j].adr, FRAME_LINKS + static_cast<int>(j));
      }
    }
    // Every cal lands on a body's ing; index 0, the opening jump, is in none.
    EXPECT_EQ(s.block_of(0), -1);
    for (int k = 0; k < store.cx; ++k) {
      if (store.code[k].f == cal) {
        EXPECT_GE(s.block_of(store.code[k].a), 0);
      }
    }
  }
}

// A new compilation forgets the steps and blocks of the one before.
TEST(Watch, ANewCompilationStartsAfresh) {
  Session s;
  s.compile("prog.pl0", example("scope.pl0"));
  std::size_t first = s.watch_steps().size();
  s.compile("prog.pl0", example("scope.pl0"));
  EXPECT_EQ(s.watch_steps().size(), first);
  EXPECT_EQ(s.blocks().size(), 3U);
  s.compile("prog.pl0", "");
  EXPECT_TRUE(s.blocks().empty());
}

}  // namespace
}  // namespace pl0

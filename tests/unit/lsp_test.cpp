// The language server (lsp/server.h) driven with the protocol's messages:
// what each request answers from the compiler's table and scopes, and that
// no bad message stops it, each answered with the protocol's error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "lsp/text.h"

namespace pl0::lsp {
namespace {

using nlohmann::json;

const char* const URI = "file:///tmp/prog.pl0";

// A server initialized, with what it sent last.
class Session {
 public:
  Session() { request("initialize", json::object()); }
  std::vector<json> send(const std::string& body, std::uint64_t now = 0) {
    std::vector<json> out;
    for (const std::string& m : server.receive(body, now)) out.push_back(json::parse(m));
    return out;
  }
  json request(const std::string& method, json params) {
    json msg = {
        {"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}};
    std::vector<json> out = send(msg.dump());
    EXPECT_EQ(out.size(), 1u) << method;
    return out.empty() ? json() : out.back();
  }
  std::vector<json> notify(const std::string& method, json params, std::uint64_t now = 0) {
    json msg = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    return send(msg.dump(), now);
  }
  std::vector<json> open(const std::string& text, const std::string& uri = URI) {
    return notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "pl0"}, {"version", 1}, {"text", text}}}});
  }
  // A request about the place line:character of the document.
  json at(const std::string& method, int line, int character, const json& more = json::object()) {
    json params = {{"textDocument", {{"uri", URI}}},
                   {"position", {{"line", line}, {"character", character}}}};
    params.update(more);
    return request(method, params);
  }
  Server server;

 private:
  int id_ = 0;
};

int error_code(const json& reply) {
  return reply.contains("error") ? reply["error"]["code"].get<int>() : 0;
}

// An outer x and a procedure's own x that hides it.
const char* const SHADOW =
    "var x, y;\n"                    //  0
    "procedure p;\n"                 //  1
    "  var x;\n"                     //  2
    "  procedure q;\n"               //  3
    "  begin x := y; y := x end;\n"  //  4
    "begin x := 1; call q end;\n"    //  5
    "begin x := 2; call p end.\n";   //  6

TEST(Lsp, NamesResolveByTheTablesScopes) {
  Session s;
  s.open(SHADOW);
  struct Case {
    int line, character;  // a use
    int decl_line, decl_character;
  };
  const Case cases[] = {
      {4, 8, 2, 6},    // x in q: p's own x
      {4, 13, 0, 7},   // y in q: the main program's
      {5, 6, 2, 6},    // x in p's body
      {6, 6, 0, 4},    // x in the main body: the outer one
      {5, 19, 3, 12},  // call q
      {6, 19, 1, 10},  // call p, across the procedures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    json r = s.at("textDocument/definition", c.line, c.character)["result"];
    EXPECT_EQ(r["range"]["start"]["line"], c.decl_line);
    EXPECT_EQ(r["range"]["start"]["character"], c.decl_character);
  }
  // The references of p's x: its declaration and its three uses, none of the outer x.
  json refs = s.at("textDocument/references", 2, 6,
                   {{"context", {{"includeDeclaration", true}}}})["result"];
  EXPECT_EQ(refs.size(), 4u);
  json outer = s.at("textDocument/documentHighlight", 0, 4)["result"];
  EXPECT_EQ(outer.size(), 2u);
}

TEST(Lsp, HoverTellsNamesNumbersWordsAndCode) {
  Session s;
  s.open("const big = 2048;\nvar n;\nbegin\n  n := big + 3000\nend.\n");
  struct Case {
    int line, character;
    const char* says;
  };
  const Case cases[] = {
      {0, 7, "constant big** = 2048"},  {3, 2, "variable n**"},
      {3, 2, "level 0, address 3"},     {3, 2, "STO"},  // the statement's code
      {3, 14, "above 2048 (error 31)"}, {2, 1, "begin ... end"},
      {3, 4, "stores the value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    json r = s.at("textDocument/hover", c.line, c.character)["result"];
    ASSERT_TRUE(r.is_object());
    EXPECT_NE(r["contents"]["value"].get<std::string>().find(c.says), std::string::npos)
        << r["contents"]["value"];
  }
}

TEST(Lsp, DiagnosticsCarryNumberLinkAndFoldedErrors) {
  Session s;
  std::vector<json> out = s.open("var x;\nbegin\n  x = 1;\n  y := 2\nend.\n");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["method"], "textDocument/publishDiagnostics");
  json d = out[0]["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["code"], 13);
  EXPECT_EQ(d[0]["range"]["start"]["line"], 2);
  EXPECT_NE(d[0]["codeDescription"]["href"].get<std::string>().find("errors.md#13--expected"),
            std::string::npos);
  EXPECT_EQ(d[1]["code"], 11);
  EXPECT_EQ(d[1]["message"], "cannot assign to 'y': it is not declared");
  // A missing 'then' causes the error before it, which is folded into its
  // diagnostic as related information.
  out = s.open("var x, y;\nbegin\n  if x > 2\n    y := 1\nend.\n", "file:///slip.pl0");
  d = out[0]["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 1u) << d;
  EXPECT_EQ(d[0]["code"], 16);
  ASSERT_EQ(d[0]["relatedInformation"].size(), 1u) << d;
  EXPECT_EQ(d[0]["relatedInformation"][0]["message"],
            "caused by this: error 23: ';' or an operator expected after '2', found 'y'");
}

TEST(Lsp, QuickFixes) {
  struct Case {
    const char* src;
    const char* title;
    const char* new_text;
    int line;       // of the diagnostic
    int character;  // where the edit begins
  };
  const Case cases[] = {
      {"var x;\nbegin\n  x = 1\nend.\n", "Replace with ':='", ":=", 2, 4},
      {"var x;\nBegin\n  x := 1\nend.\n", "Replace with 'begin'", "begin", 1, 0},
      {"var total;\nbegin\n  totl := 1\nend.\n", "Replace with 'total'", "total", 2, 2},
      {"var x;\nbegin\n  x := 1\n  x := 2\nend.\n", "Insert ';'", ";", 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Session s;
    json d = s.open(c.src)[0]["params"]["diagnostics"];
    ASSERT_FALSE(d.empty());
    json range = {{"start", {{"line", c.line}, {"character", 0}}},
                  {"end", {{"line", c.line}, {"character", 80}}}};
    json actions =
        s.request("textDocument/codeAction", {{"textDocument", {{"uri", URI}}},
                                              {"range", range},
                                              {"context", {{"diagnostics", d}}}})["result"];
    ASSERT_GE(actions.size(), 1u) << d;
    EXPECT_EQ(actions[0]["title"], c.title);
    json edit = actions[0]["edit"]["changes"][URI][0];
    EXPECT_EQ(edit["newText"], c.new_text);
    EXPECT_EQ(edit["range"]["start"]["character"], c.character);
  }
}

TEST(Lsp, RenameRefusesKeywordsAndNamesAlikeInTenCharacters) {
  Session s;
  s.open(
      "var counter, counterbig1;\nprocedure p;\n  var total;\n  total := counter;\n"
      "begin counter := 1; call p end.\n");
  struct Case {
    int line, character;
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {0, 4, "while", true},
      {0, 4, "counterbig1x", true},  // the same as counterbig1 in its first ten
      {0, 4, "Count", true},
      {2, 6, "counterbig9", true},  // p's own name would hide the outer counterbig1
      {2, 6, "count", false},
      {0, 4, "tally", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json r = s.at("textDocument/rename", c.line, c.character, {{"newName", c.name}});
    if (c.refused) {
      EXPECT_EQ(error_code(r), -32803);
    } else {
      ASSERT_EQ(error_code(r), 0) << r;
    }
  }
  json r = s.at("textDocument/rename", 0, 4, {{"newName", "tally"}})["result"]["changes"][URI];
  EXPECT_EQ(r.size(), 3u);  // the declaration and two uses
}

TEST(Lsp, SymbolsNestAndCompletionSeesTheScope) {
  Session s;
  s.open(SHADOW);
  json sym = s.request("textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}})["result"];
  ASSERT_EQ(sym.size(), 3u);  // x, y, p
  EXPECT_EQ(sym[2]["name"], "p");
  ASSERT_EQ(sym[2]["children"].size(), 2u);  // p's x and q
  EXPECT_EQ(sym[2]["children"][1]["name"], "q");
  json items = s.at("textDocument/completion", 4, 8)["result"]["items"];
  int names = 0;
  for (const json& i : items) names += i["kind"] != 14;
  EXPECT_EQ(names, 4);  // x (p's, hiding the outer one), y, p, q
  // After "call", the procedures alone.
  items = s.at("textDocument/completion", 5, 19)["result"]["items"];
  std::vector<std::string> labels;
  for (const json& i : items) labels.push_back(i["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"q", "p"}));
}

TEST(Lsp, BadInputIsAnsweredAndTheServerGoesOn) {
  Server fresh;
  // Before initialize: a request is refused.
  std::vector<std::string> out =
      fresh.receive(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})", 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(json::parse(out[0])["error"]["code"], -32002);

  Session s;
  struct Case {
    std::string body;
    int code;
  };
  const Case cases[] = {
      {"{not json", -32700},
      {"[1, 2]", -32600},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"x"})", -32600},
      {R"({"jsonrpc":"2.0","id":7,"method":"no/such"})", -32601},
      {R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///closed.pl0"},"position":{"line":0,"character":0}}})",
       -32803},
      {R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":42}})",
       -32602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::vector<json> r = s.send(c.body);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["error"]["code"], c.code);
  }
  // A notification the server does not know is let be.
  EXPECT_TRUE(s.notify("no/such", json::object()).empty());

  // A huge document: told in a diagnostic, refused by requests.
  std::vector<json> huge = s.open(std::string(MAX_DOCUMENT_BYTES + 1, ' '), "file:///huge.pl0");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_NE(huge[0]["params"]["diagnostics"][0]["message"].get<std::string>().find("larger than"),
            std::string::npos);
  json r =
      s.request("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///huge.pl0"}}}});
  EXPECT_EQ(error_code(r), -32803);

  // Past the most documents open, one more is refused with a message.
  for (std::size_t k = 1; k < MAX_DOCUMENTS; ++k)
    s.open("begin end.", "file:///d" + std::to_string(k));
  std::vector<json> refused = s.open("begin end.", "file:///one-too-many.pl0");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["method"], "window/showMessage");

  // Still answering.
  EXPECT_EQ(s.request("shutdown", json::object())["result"], nullptr);
  // After shutdown, only exit.
  EXPECT_EQ(
      error_code(s.request("textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}})),
      -32600);
  s.notify("exit", json::object());
  EXPECT_TRUE(s.server.exited());
  EXPECT_EQ(s.server.exit_status(), 0);
}

TEST(Lsp, RapidEditsAreDebouncedToOnePublication) {
  Session s;
  s.open("var x;\nbegin x := 1 end.\n");
  for (int k = 0; k < 50; ++k) {
    json change = {
        {"range",
         {{"start", {{"line", 1}, {"character", 11}}}, {"end", {{"line", 1}, {"character", 12}}}}},
        {"text", std::to_string(k % 10)}};
    EXPECT_TRUE(s.notify("textDocument/didChange",
                         {{"textDocument", {{"uri", URI}, {"version", k + 2}}},
                          {"contentChanges", {change}}},
                         static_cast<std::uint64_t>(k))
                    .empty());
  }
  // An edit that breaks the program, the last one.
  json change = {
      {"range",
       {{"start", {{"line", 1}, {"character", 8}}}, {"end", {{"line", 1}, {"character", 10}}}}},
      {"text", "="}};
  s.notify("textDocument/didChange",
           {{"textDocument", {{"uri", URI}, {"version", 100}}}, {"contentChanges", {change}}}, 60);
  ASSERT_TRUE(s.server.next_due().has_value());
  EXPECT_EQ(*s.server.next_due(), 60 + DEBOUNCE_MS);
  EXPECT_TRUE(s.server.tick(60 + DEBOUNCE_MS - 1).empty());
  std::vector<std::string> due = s.server.tick(60 + DEBOUNCE_MS);
  ASSERT_EQ(due.size(), 1u);
  json pub = json::parse(due[0]);
  EXPECT_EQ(pub["params"]["version"], 100);
  EXPECT_EQ(pub["params"]["diagnostics"][0]["code"], 13);
  EXPECT_FALSE(s.server.next_due().has_value());
}

// The compiler counts columns with tab stops of 8 and a UTF-8 sequence as
// one; an editor counts UTF-16 units. Each place of the compiler's is the
// editor's range of the same characters, and back.
TEST(Lsp, PlacesConvertBetweenTheCompilersColumnsAndUtf16) {
  struct Case {
    const char* line;
    SOURCEPOS at;     // the compiler's place of the symbol
    int first, last;  // its range in UTF-16 units
  };
  const Case cases[] = {
      {"x := 1", {1, 1, 1}, 0, 1},
      {"\tx := 1", {1, 9, 1}, 1, 2},             // after a tab
      {"  \tx", {1, 9, 1}, 3, 4},                // blanks, then a tab to column 9
      {"\xc3\xa9 xy", {1, 3, 2}, 2, 4},          // a two-byte character: one unit
      {"\xf0\x9f\x99\x82 xy", {1, 3, 2}, 3, 5},  // a four-byte one: two units
      {"x := 1\r", {1, 6, 1}, 5, 6},             // a CR, which the compiler drops
      {"ab", {1, 3, 1}, 2, 2},                   // past the end: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Text text(std::string(c.line) + "\n");
    Range r = text.range(c.at);
    EXPECT_EQ(r.start, (Position{0, c.first}));
    EXPECT_EQ(r.end, (Position{0, c.last}));
    SOURCEPOS back = text.place(r.start);
    if (c.first < c.last) {
      EXPECT_EQ(back.column, c.at.column);
    }
  }
  // An edit in UTF-16 units, after a four-byte character.
  Text text("\xf0\x9f\x99\x82 x := 1\nend.\n");
  text.replace({{0, 8}, {0, 9}}, "2");
  EXPECT_EQ(text.str(), "\xf0\x9f\x99\x82 x := 2\nend.\n");
  EXPECT_EQ(text.position(text.size()), (Position{2, 0}));
}

}  // namespace
}  // namespace pl0::lsp

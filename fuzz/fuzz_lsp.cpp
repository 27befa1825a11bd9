// Fuzz target: the language server. The bytes are once a message body as
// it stands, and once the text of a document that the server is asked
// about at places that the bytes choose: hover, definition, references,
// highlights, symbols, completion, rename, quick fixes and formatting.
// Every request is answered by exactly one message; when the layout takes
// the text, laying it out again changes nothing and the laid-out program
// compiles to the same code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "layout/layout.h"
#include "lsp/analysis.h"
#include "lsp/server.h"

namespace {

using nlohmann::json;

void answered_once(pl0::lsp::Server& server, const json& request) {
  std::vector<std::string> out = server.receive(request.dump(), 0);
  if (out.size() != 1) std::abort();
  json reply = json::parse(out[0]);
  if (reply["id"] != request["id"]) std::abort();
}

void layout_keeps_the_code(std::string_view text) {
  const pl0::LAYOUT once = pl0::layout(text);
  if (!once.refusal.empty()) return;
  if (pl0::layout(once.text).text != once.text) std::abort();
  const pl0::lsp::ANALYSIS a = pl0::lsp::analyse(text), b = pl0::lsp::analyse(once.text);
  if (a.code.size() != b.code.size()) std::abort();
  for (std::size_t k = 0; k < a.code.size(); ++k) {
    if (a.code[k].f != b.code[k].f || a.code[k].l != b.code[k].l || a.code[k].a != b.code[k].a) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  pl0::lsp::Server server;
  server.receive(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})", 0);
  server.receive(text, 0);  // the bytes as a message: anything but a stop

  const std::string uri = "file:///fuzz.pl0";
  json open = {{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}};
  server.receive(open.dump(-1, ' ', false, json::error_handler_t::replace), 0);
  const char* const methods[] = {"textDocument/hover",          "textDocument/definition",
                                 "textDocument/references",     "textDocument/documentHighlight",
                                 "textDocument/completion",     "textDocument/prepareRename",
                                 "textDocument/rename",         "textDocument/codeAction",
                                 "textDocument/documentSymbol", "textDocument/formatting"};
  int id = 1;
  for (std::size_t k = 0; k < 4 && k < size; ++k) {
    int line = data[k] % 8, character = data[size - 1 - k] % 24;
    json at = {{"line", line}, {"character", character}};
    for (const char* m : methods) {
      json params = {{"textDocument", {{"uri", uri}}}, {"position", at}, {"newName", "renamed"}};
      params["range"] = {{"start", at}, {"end", {{"line", line + 1}, {"character", 0}}}};
      answered_once(server, {{"jsonrpc", "2.0"}, {"id", id++}, {"method", m}, {"params", params}});
    }
  }
  layout_keeps_the_code(text);
  return 0;
}

// lsp/features.h: each request of the protocol, answered from a document's
// text and its analysis, in the protocol's JSON. The server (lsp/server.h)
// routes the messages to these and sends what they return.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "lsp/analysis.h"
#include "lsp/text.h"

namespace pl0::lsp {

using nlohmann::json;

// A result, or the sentence that refuses it.
struct ANSWER {
  json result;
  std::string refusal;
};

// The anchor of error n's section in docs/errors.md, as a Markdown viewer
// makes it from the heading ("13--expected" for "13: ":=" expected").
std::string error_anchor(int n);

// What the server offers, for "initialize".
json capabilities();
// The editor's place in a request's params.
Position position_of(const json& params);

// The diagnostics of a document, each error linked to its section of the
// guide errors_page.
json diagnostics(const std::string& uri, const Text& text, const ANALYSIS& a,
                 const std::string& errors_page);
json hover(const Text& text, const ANALYSIS& a, Position p);
json definition(const std::string& uri, const Text& text, const ANALYSIS& a, Position p);
json references(const std::string& uri, const Text& text, const ANALYSIS& a, Position p,
                bool with_declaration);
json highlights(const Text& text, const ANALYSIS& a, Position p);
json symbols(const Text& text, const ANALYSIS& a);
json completion(const Text& text, const ANALYSIS& a, Position p);
ANSWER prepare_rename(const Text& text, const ANALYSIS& a, Position p);
ANSWER rename(const std::string& uri, const Text& text, const ANALYSIS& a, Position p,
              const std::string& name);
json code_actions(const std::string& uri, const Text& text, const ANALYSIS& a, Range r);
ANSWER formatting(const Text& text);

}  // namespace pl0::lsp

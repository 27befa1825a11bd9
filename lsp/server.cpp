/*
 * Answers JSON-RPC messages and keeps the open documents between calls. receive parses a body and
 * gives it to dispatch, which sends requests and notifications down separate paths; what they
 * produce is queued in out, which receive and tick hand to the caller. An edit stores the text,
 * drops the cached analysis and sets a due time, and the next request or publish that needs an
 * analysis makes a new one. Refusals travel as exceptions to dispatch, which turns them into error
 * replies. The caller supplies the clock: unless it calls tick once next_due has come, the
 * diagnostics after an edit stay unsent.
 */
#include "lsp/server.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/features.h"
#include "lsp/text.h"

namespace pl0::lsp {

using nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_FAILED = -32803;

// A request answered with an error.
struct Refusal {
  int code;
  std::string message;
};

// The cached analysis belongs to the text it was made from, so a change of text calls for a reset
// of analysis. While too_big is set the text is empty, and requests are refused instead of being
// answered from it.
struct DOCUMENT {
  Text text;
  int version = 0;
  bool too_big = false;              // over MAX_DOCUMENT_BYTES: kept as nothing
  std::optional<ANALYSIS> analysis;  // none until asked for after an edit
  std::optional<std::uint64_t> due;  // when its diagnostics are to be sent
};

}  // namespace

struct Server::State {
  std::string errors_page = PL0_ERRORS_DOC;
  bool initialized = false;
  bool shut_down = false;
  bool exited = false;
  std::map<std::string, DOCUMENT> docs;
  std::vector<std::string> out;

  void send(const json& j) {
    // Without the replace handler dump throws on a string that is not valid UTF-8; with it the bad
    // bytes become U+FFFD and the message still goes out.
    out.push_back(j.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void reply(const json& id, json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  void fail(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void notify(const char* method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  void show(const std::string& message, int type = 1) {
    notify("window/showMessage", {{"type", type}, {"message", message}});
  }

  void dispatch(const json& msg, std::uint64_t now);
  json request(const std::string& method, const json& params);
  void notification(const std::string& method, const json& params, std::uint64_t now);

  DOCUMENT& document(const json& params);
  // Analyses at most once between two resets. The reference points into d and lasts until its
  // analysis is reset or the document is erased.
  const ANALYSIS& analysis(DOCUMENT& d) {
    if (!d.analysis) d.analysis = analyse(d.text.str());
    return *d.analysis;
  }
  void publish(const std::string& uri, DOCUMENT& d) {
    d.due.reset();
    json diags = json::array();
    if (d.too_big) {
      diags.push_back(
          {{"range",
            {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
           {"severity", 1},
           {"source", "pl0"},
           {"message", too_big_message()}});
    } else {
      diags = diagnostics(uri, d.text, analysis(d), errors_page);
    }
    notify("textDocument/publishDiagnostics",
           {{"uri", uri}, {"version", d.version}, {"diagnostics", diags}});
  }
  static std::string too_big_message() {
    return "the document is larger than " + std::to_string(MAX_DOCUMENT_BYTES) +
           " bytes: it is not compiled";
  }
};

Server::Server() : st_(std::make_unique<State>()) {}
Server::~Server() = default;

void Server::set_errors_page(std::string uri) { st_->errors_page = std::move(uri); }

bool Server::exited() const { return st_->exited; }
int Server::exit_status() const { return st_->shut_down ? 0 : 1; }

std::vector<std::string> Server::receive(std::string_view body, std::uint64_t now_ms) {
  // A moved-from vector has no promised contents, so the queue is emptied here and not assumed
  // empty since the last call.
  st_->out.clear();
  json msg = json::parse(body, nullptr, false);
  if (msg.is_discarded()) {
    st_->fail(nullptr, PARSE_ERROR, "the message is no JSON text");
  } else {
    st_->dispatch(msg, now_ms);
  }
  return std::move(st_->out);
}

std::vector<std::string> Server::tick(std::uint64_t now_ms) {
  st_->out.clear();
  for (auto& [uri, d] : st_->docs) {
    // publish resets due but leaves the map itself alone, so the loop may go on. With due at 1150,
    // a tick at 1149 sends nothing and one at 1150 sends.
    if (d.due && *d.due <= now_ms) st_->publish(uri, d);
  }
  return std::move(st_->out);
}

std::optional<std::uint64_t> Server::next_due() const {
  std::optional<std::uint64_t> next;
  for (const auto& [uri, d] : st_->docs) {
    if (d.due && (!next || *d.due < *next)) next = d.due;
  }
  return next;
}

void Server::State::dispatch(const json& msg, std::uint64_t now) {
  if (!msg.is_object()) {
    fail(nullptr, INVALID_REQUEST, "a message is a JSON object");
    return;
  }
  auto id_it = msg.find("id");
  // The key alone makes a request: an id of null counts as one and is then refused, as is 1.5,
  // since only strings and integers pass.
  bool is_request = id_it != msg.end();
  json id = is_request ? *id_it : json(nullptr);
  if (is_request && !id.is_string() && !id.is_number_integer()) {
    fail(nullptr, INVALID_REQUEST, "a request's id is a number or a string");
    return;
  }
  auto method_it = msg.find("method");
  if (method_it == msg.end() || !method_it->is_string()) {
    // An answer to a request of ours: the server sends none that wait.
    if (!is_request || msg.contains("result") || msg.contains("error")) return;
    fail(id, INVALID_REQUEST, "a request names its method");
    return;
  }
  const std::string method = *method_it;
  // Missing params become an empty object, so a lookup with at() fails as a json::exception and is
  // answered with INVALID_PARAMS.
  const json params = msg.value("params", json::object());
  try {
    if (!is_request) {
      notification(method, params, now);
      return;
    }
    if (method == "initialize") {
      initialized = true;
      reply(id, capabilities());
      return;
    }
    if (!initialized) {
      fail(id, SERVER_NOT_INITIALIZED, "the server is not initialized yet");
      return;
    }
    if (shut_down) {
      fail(id, INVALID_REQUEST, "the server is shut down: only exit is left");
      return;
    }
    if (method == "shutdown") {
      shut_down = true;
      reply(id, nullptr);
      return;
    }
    // request runs to its end before reply queues anything, so one that throws is answered by the
    // error alone.
    reply(id, request(method, params));
  } catch (const Refusal& r) {
    if (is_request) fail(id, r.code, r.message);
  } catch (const json::exception& e) {
    // json::exception derives from std::exception, so this handler has to stand before the general
    // one. A rename without newName, for example, ends here as -32602.
    if (is_request) fail(id, INVALID_PARAMS, std::string("the parameters do not fit: ") + e.what());
  } catch (const std::exception& e) {
    // Whatever else went wrong is this request's alone.
    if (is_request) fail(id, INTERNAL_ERROR, e.what());
  }
}

// Finds the open document that params names or throws the refusal. The reference survives the
// opening of other documents, as a map does not move its entries, but not a didClose of this one.
DOCUMENT& Server::State::document(const json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto it = docs.find(uri);
  if (it == docs.end()) throw Refusal{REQUEST_FAILED, "the document is not open: " + uri};
  if (it->second.too_big) throw Refusal{REQUEST_FAILED, too_big_message()};
  return it->second;
}

void Server::State::notification(const std::string& method, const json& params, std::uint64_t now) {
  if (method == "exit") {
    exited = true;
    return;
  }
  if (!initialized) return;
  if (method == "textDocument/didOpen") {
    const json& td = params.at("textDocument");
    const std::string uri = td.at("uri").get<std::string>();
    // The limit applies to new URIs only: with 100 open, opening one of them again still replaces
    // it.
    if (docs.size() >= MAX_DOCUMENTS && docs.find(uri) == docs.end()) {
      show("more than " + std::to_string(MAX_DOCUMENTS) + " documents are open: " + uri +
           " is not followed");
      return;
    }
    DOCUMENT& d = docs[uri];
    d = DOCUMENT{};
    d.version = td.value("version", 0);
    const std::string& text = td.at("text").get_ref<const std::string&>();
    if (text.size() > MAX_DOCUMENT_BYTES) {
      d.too_big = true;
    } else {
      d.text.assign(text);
    }
    publish(uri, d);
  } else if (method == "textDocument/didChange") {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = docs.find(uri);
    if (it == docs.end()) return;
    DOCUMENT& d = it->second;
    d.version = params.at("textDocument").value("version", d.version);
    // Changes apply in order, and each range is measured in the text that the changes before it
    // left.
    for (const json& change : params.at("contentChanges")) {
      const std::string& what = change.at("text").get_ref<const std::string&>();
      if (change.contains("range")) {
        // The text was dropped, so a range has nothing to refer to; a change without a range,
        // carrying the whole text, can bring the document back.
        if (d.too_big) continue;
        const json& r = change.at("range");
        Range range{{r.at("start").at("line"), r.at("start").at("character")},
                    {r.at("end").at("line"), r.at("end").at("character")}};
        std::size_t a = d.text.offset(range.start), b = d.text.offset(range.end);
        // Tests the size before the edit is made, counting the removed length either way round for
        // a reversed range. From 1048570 bytes, replacing 4 by 10 gives 1048576, exactly the
        // limit, and fits; replacing them by 11 does not.
        if (d.text.size() - (b > a ? b - a : a - b) + what.size() > MAX_DOCUMENT_BYTES) {
          d.too_big = true;
          d.text.assign({});
        } else {
          d.text.replace(range, what);
        }
      } else if (what.size() > MAX_DOCUMENT_BYTES) {
        d.too_big = true;
        d.text.assign({});
      } else {
        d.too_big = false;
        d.text.assign(what);
      }
    }
    d.analysis.reset();
    // Each edit pushes the time back: edits at 1000 and 1100 lead to one publish, due at 1250.
    d.due = now + DEBOUNCE_MS;
  } else if (method == "textDocument/didClose") {
    // The pending due time goes with the entry, so tick sends nothing for a closed document; an
    // unknown URI erases nothing.
    docs.erase(params.at("textDocument").at("uri").get<std::string>());
  }
  // Any other notification ($/cancelRequest, initialized, didSave, ...)
  // asks nothing of the server.
}

json Server::State::request(const std::string& method, const json& params) {
  if (method == "textDocument/hover") {
    DOCUMENT& d = document(params);
    return hover(d.text, analysis(d), position_of(params));
  }
  if (method == "textDocument/definition") {
    DOCUMENT& d = document(params);
    return definition(params.at("textDocument").at("uri"), d.text, analysis(d),
                      position_of(params));
  }
  if (method == "textDocument/references") {
    DOCUMENT& d = document(params);
    // Without a context, or without the flag in it, the declaration is included.
    bool with_decl = params.value("context", json::object()).value("includeDeclaration", true);
    return references(params.at("textDocument").at("uri"), d.text, analysis(d), position_of(params),
                      with_decl);
  }
  if (method == "textDocument/documentHighlight") {
    DOCUMENT& d = document(params);
    return highlights(d.text, analysis(d), position_of(params));
  }
  if (method == "textDocument/documentSymbol") {
    DOCUMENT& d = document(params);
    return symbols(d.text, analysis(d));
  }
  if (method == "textDocument/completion") {
    DOCUMENT& d = document(params);
    return completion(d.text, analysis(d), position_of(params));
  }
  if (method == "textDocument/prepareRename") {
    DOCUMENT& d = document(params);
    auto r = prepare_rename(d.text, analysis(d), position_of(params));
    if (!r.refusal.empty()) throw Refusal{REQUEST_FAILED, r.refusal};
    return r.result;
  }
  if (method == "textDocument/rename") {
    DOCUMENT& d = document(params);
    auto r = rename(params.at("textDocument").at("uri"), d.text, analysis(d), position_of(params),
                    params.at("newName").get<std::string>());
    if (!r.refusal.empty()) throw Refusal{REQUEST_FAILED, r.refusal};
    return r.result;
  }
  if (method == "textDocument/codeAction") {
    DOCUMENT& d = document(params);
    const json& r = params.at("range");
    Range range{{r.at("start").at("line"), r.at("start").at("character")},
                {r.at("end").at("line"), r.at("end").at("character")}};
    return code_actions(params.at("textDocument").at("uri"), d.text, analysis(d), range);
  }
  if (method == "textDocument/formatting") {
    DOCUMENT& d = document(params);
    // Works from the text alone, so no analysis is made for it.
    auto r = formatting(d.text);
    if (!r.refusal.empty()) throw Refusal{REQUEST_FAILED, r.refusal};
    return r.result;
  }
  throw Refusal{METHOD_NOT_FOUND, "no such method: " + method};
}

}  // namespace pl0::lsp

// lsp/server.h: the language server, protocol version 3.17, without its
// transport. It takes one JSON-RPC message at a time and hands back the
// messages to send; pl0lsp (lsp/main.cpp) frames them on standard input
// and output, the playground's worker calls the same class. Every answer
// comes from the compiler (lsp/analysis.h) and the formatter
// (layout/layout.h); this layer only translates.
//
// Bad input never stops it: a message that is no JSON, a request of a
// method it does not know or for a document not open, a document over
// MAX_DOCUMENT_BYTES or past MAX_DOCUMENTS open, each is answered with the
// protocol's error and the server goes on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pl0::lsp {

// The most bytes of one document that the server keeps and compiles.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = std::size_t{1} << 20;
// The most documents open at once.
inline constexpr std::size_t MAX_DOCUMENTS = 100;
// How long after the last edit of a document its diagnostics are sent.
inline constexpr std::uint64_t DEBOUNCE_MS = 150;

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // One JSON-RPC message (the body, without its headers); returns the
  // messages to send, in order (each a JSON text, without headers).
  std::vector<std::string> receive(std::string_view body, std::uint64_t now_ms);
  // The messages due by now_ms (debounced diagnostics); next_due() tells
  // when to call again, if ever.
  std::vector<std::string> tick(std::uint64_t now_ms);
  std::optional<std::uint64_t> next_due() const;
  bool exited() const;  // after "exit"
  // The exit status that "exit" asks for: 0 after "shutdown", else 1.
  int exit_status() const;
  // Where the guide to every error is, as a URI without its anchor: each
  // diagnostic links its error's section there. By default the guide where
  // the package is installed under the build's prefix.
  void set_errors_page(std::string uri);

  struct State;

 private:
  std::unique_ptr<State> st_;
};

}  // namespace pl0::lsp

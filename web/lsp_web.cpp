// web/lsp_web.cpp: the language server in the page's worker, the same
// class that pl0lsp frames on its standard streams. The worker hands it
// each message of the editor's client (pl0_lsp_receive) and calls
// pl0_lsp_tick when pl0_lsp_next_due says; each of the two leaves the
// messages to send in the port, which the worker reads with
// pl0_lsp_message and pl0_lsp_message_len before it calls again. Times are
// the worker's clock in milliseconds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/server.h"
#include "web/export.h"

namespace pl0 {

// A server and the messages it handed out last.
struct LspPort {
  lsp::Server server;
  std::vector<std::string> out;
};

}  // namespace pl0

namespace {

using pl0::LspPort;

std::uint64_t ms_of(double now_ms) { return now_ms > 0 ? static_cast<std::uint64_t>(now_ms) : 0; }

int count_of(const LspPort* p) { return static_cast<int>(p->out.size()); }

}  // namespace

PL0_EXPORT LspPort* pl0_lsp_new() { return new LspPort(); }
PL0_EXPORT void pl0_lsp_free(LspPort* p) { delete p; }

// Each of these returns how many messages there are to send.
PL0_EXPORT int pl0_lsp_receive(LspPort* p, const char* body, int len, double now_ms) {
  p->out = p->server.receive(std::string_view(body, len > 0 ? len : 0), ms_of(now_ms));
  return count_of(p);
}
PL0_EXPORT int pl0_lsp_tick(LspPort* p, double now_ms) {
  p->out = p->server.tick(ms_of(now_ms));
  return count_of(p);
}

// When to call pl0_lsp_tick next; -1 for not until a message comes.
PL0_EXPORT double pl0_lsp_next_due(const LspPort* p) {
  const auto due = p->server.next_due();
  return due ? static_cast<double>(*due) : -1.0;
}

// Message k of those to send (k below the count the last call returned).
PL0_EXPORT const char* pl0_lsp_message(const LspPort* p, int k) { return p->out[k].data(); }
PL0_EXPORT int pl0_lsp_message_len(const LspPort* p, int k) {
  return static_cast<int>(p->out[k].size());
}

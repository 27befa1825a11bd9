// lsp/main.cpp: pl0lsp, the language server on standard input and output.
// It only frames the messages, each body after a Content-Length header,
// and hands them to the server (lsp/server.h); between messages it waits
// no longer than the next debounced diagnostics are due.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/process.h"
#include "lsp/server.h"

namespace {

// A header block longer than this is no header.
constexpr std::size_t MAX_HEADER_BYTES = 8192;
// A body longer than this is read and dropped, answered with an error.
constexpr std::size_t MAX_BODY_BYTES = pl0::lsp::MAX_DOCUMENT_BYTES * 8;

std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool write_all(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(1, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool send(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) {
    std::string framed = "Content-Length: " + std::to_string(m.size()) + "\r\n\r\n" + m;
    if (!write_all(framed)) return false;
  }
  return true;
}

// The bytes read from standard input and not yet framed.
class Input {
 public:
  // Reads more, waiting at most timeout_ms (-1: as long as it takes).
  // False at the end of the input.
  bool fill(int timeout_ms, pl0::Interrupt interrupt) {
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) return errno == EINTR && *interrupt == 0;
    if (r == 0) return true;
    char buf[1 << 16];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  std::string data;
};

// The answer to a message that could not be framed.
std::string parse_error(const char* why) {
  return std::string(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":")") + why +
         "\"}}";
}

// Takes one framed message off the front of in: its body, or an error to
// send for a frame that is broken (then true with body empty and error
// set). False while the frame is not complete.
bool take(std::string& in, std::string& body, std::string& error, std::size_t& skip) {
  if (skip > 0) {  // the rest of a body too long to keep
    std::size_t n = std::min(skip, in.size());
    in.erase(0, n);
    skip -= n;
    if (skip > 0) return false;
  }
  std::size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (in.size() > MAX_HEADER_BYTES) {
      error = parse_error("the header is too long");
      in.clear();
      return true;
    }
    return false;
  }
  std::string_view header(in.data(), end);
  long long length = -1;
  for (std::size_t b = 0; b <= header.size();) {
    std::size_t e = header.find("\r\n", b);
    if (e == std::string_view::npos) e = header.size();
    std::string_view line = header.substr(b, e - b);
    constexpr std::string_view key = "content-length:";
    if (line.size() > key.size()) {
      std::string lowered(line.substr(0, key.size()));
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowered == key) {
        std::string value(line.substr(key.size()));
        char* stop = nullptr;
        long long v = std::strtoll(value.c_str(), &stop, 10);
        bool digits = stop != value.c_str() && value.find_first_not_of(" \t0123456789") == std::string::npos;
        length = digits && v >= 0 ? v : -2;
      }
    }
    b = e + 2;
  }
  if (length < 0) {
    error = parse_error(length == -1 ? "the header has no Content-Length" : "the Content-Length is no number");
    in.erase(0, end + 4);
    return true;
  }
  auto n = static_cast<std::size_t>(length);
  if (n > MAX_BODY_BYTES) {
    error = parse_error("the message is too long");
    in.erase(0, end + 4);
    skip = n;
    return true;
  }
  if (in.size() < end + 4 + n) return false;
  body = in.substr(end + 4, n);
  in.erase(0, end + 4 + n);
  return true;
}

int serve(pl0::Interrupt interrupt) {
  pl0::lsp::Server server;
  Input input;
  std::size_t skip = 0;
  for (;;) {
    std::string body, error;
    while (take(input.data, body, error, skip)) {
      bool sent = error.empty() ? send(server.receive(body, now_ms())) : send({error});
      if (!sent) return 1;
      if (server.exited()) return server.exit_status();
      body.clear();
      error.clear();
    }
    if (!send(server.tick(now_ms()))) return 1;
    int timeout = -1;
    if (auto due = server.next_due()) {
      std::uint64_t now = now_ms();
      timeout = *due > now ? static_cast<int>(*due - now) : 0;
    }
    if (*interrupt != 0) return 1;
    if (!input.fill(timeout, interrupt)) return server.exited() ? server.exit_status() : 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    std::string_view a = argv[k];
    if (a == "--version") {
      std::printf("pl0lsp %s\n", PL0_VERSION);
      return 0;
    }
    if (a == "--help" || a == "-h") {
      std::printf(
          "usage: pl0lsp [--stdio]\n"
          "The PL/0 language server: the Language Server Protocol on standard input and output.\n");
      return 0;
    }
    if (a != "--stdio") {
      std::fprintf(stderr, "pl0lsp: unknown option '%s'\nusage: pl0lsp [--stdio]\n", argv[k]);
      return 64;
    }
  }
  return pl0::run_in_process(serve, {2, "pl0lsp: out of memory\n"});
}

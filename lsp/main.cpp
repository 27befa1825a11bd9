// lsp/main.cpp: pl0lsp, the language server on standard input and output.
// It only frames the messages, each body after a Content-Length header,
// and hands them to the server (lsp/server.h); between messages it waits
// no longer than the next debounced diagnostics are due.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/status.h"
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
        bool digits =
            stop != value.c_str() && value.find_first_not_of(" \t0123456789") == std::string::npos;
        length = digits && v >= 0 ? v : -2;
      }
    }
    b = e + 2;
  }
  if (length < 0) {
    error = parse_error(length == -1 ? "the header has no Content-Length"
                                     : "the Content-Length is no number");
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

// The guide to every error beside this program: installed under the same
// prefix (bin/../share/doc/pl0), or in the source tree of a build; empty
// when neither is there.
std::string errors_page() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    std::string installed = dir + "/../share/doc/pl0/docs/errors.md";
    char real[4096];
    if (::realpath(installed.c_str(), real) != nullptr) return std::string("file://") + real;
  }
  if (::access(PL0_SOURCE_ERRORS, R_OK) == 0) return std::string("file://") + PL0_SOURCE_ERRORS;
  return {};
}

int serve(pl0::Interrupt interrupt) {
  pl0::lsp::Server server;
  if (std::string page = errors_page(); !page.empty()) server.set_errors_page(page);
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

// What pl0lsp --help prints; pl0lsp.1 says the same.
constexpr const char* USAGE =
    "Usage: pl0lsp [OPTION]...\n"
    "The PL/0 language server: the Language Server Protocol 3.17 on standard input\n"
    "and output, for an editor to start. It tells the compiler's errors and\n"
    "warnings as the program is typed, and answers hover, go to definition,\n"
    "references, highlights, symbols, completion, rename, quick fixes and\n"
    "formatting.\n"
    "\n"
    "      --stdio            speak on standard input and output (the default; the\n"
    "                         option that editors pass)\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 after the editor's shutdown and exit; 1 an exit without\n"
    "shutdown, the input ended or the output could not be written; 64 a usage\n"
    "error; 71 out of memory.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    std::string_view a = argv[k];
    if (a == "--version" || a == "-V") {
      std::printf("pl0lsp %s\n", PL0_VERSION);
      return std::fflush(stdout) == 0 ? 0 : pl0::STATUS_OUTPUT;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return std::fflush(stdout) == 0 ? 0 : pl0::STATUS_OUTPUT;
    }
    if (a != "--stdio") {
      std::fprintf(stderr, "pl0lsp: unknown option '%s'\n%s", argv[k], USAGE);
      return pl0::STATUS_USAGE;
    }
  }
  return pl0::run_in_process(serve, {2, "pl0lsp: out of memory\n"});
}

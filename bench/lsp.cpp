// bench/lsp.cpp: the language server's speed and memory, for make bench.
//   bench_lsp PL0LSP [EDITS]
// 1. Edit to diagnostics, in the process, on two programs of 2000 lines:
//    one that the compiler reads to its end (procedures of many variables),
//    one of plain statements that stops at the code store's limit. Each
//    edit changes one digit of the last statement's line; the time runs
//    from handing the server the didChange to its publishDiagnostics, with
//    the debounce excluded: the clock given to tick() jumps to the moment
//    the diagnostics are due. Medians and maxima in milliseconds.
// 2. The memory of the real pl0lsp with 50 documents of 2000 lines open,
//    each told its diagnostics: its resident size and its peak, from
//    /proc/PID/status.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/server.h"

namespace {

using nlohmann::json;

// 2000 lines that compile to their end: 39 procedures of 48 variables,
// one a line, each with a statement, and a main body.
std::string whole_program() {
  std::string s;
  int lines = 0;
  for (int p = 0; p < 39; ++p) {
    s += "procedure p" + std::to_string(p) + ";\n  var v0";
    ++lines;
    for (int v = 1; v < 48; ++v) s += ",\n    v" + std::to_string(v), ++lines;
    s += ";\nbegin v0 := 1 end;\n";
    lines += 2;
  }
  s += "begin\n";
  ++lines;
  while (lines < 1998) s += "  ;\n", ++lines;
  s += "  call p0\nend.\n";
  return s;
}

// 2000 lines of statements: the code store is full after the first 60 or so.
std::string long_program() {
  std::string s = "var x, y;\nbegin\n";
  for (int k = 2; k < 1998; ++k) s += "  x := x + " + std::to_string(k % 10) + ";\n";
  s += "  y := 1\nend.\n";
  return s;
}

json message(const char* method, json params, int id = 0) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  if (id > 0) m["id"] = id;
  return m;
}

json open_params(const std::string& uri, const std::string& text) {
  return {{"textDocument", {{"uri", uri}, {"languageId", "pl0"}, {"version", 1}, {"text", text}}}};
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// Edits that change the digit at the end of the line before the last
// two, timed from didChange to the diagnostics.
void edits(const char* what, const std::string& text, int n) {
  pl0::lsp::Server server;
  std::uint64_t now = 0;
  server.receive(message("initialize", json::object(), 1).dump(), now);
  const std::string uri = "file:///bench.pl0";
  std::vector<std::string> opened =
      server.receive(message("textDocument/didOpen", open_params(uri, text)).dump(), now);
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  json told = json::parse(opened.at(0))["params"]["diagnostics"];
  std::string first = told.empty() ? "none" : told[0]["message"].get<std::string>();
  int line = lines - 3;
  std::size_t begin = 0;
  for (int k = 0; k < line; ++k) begin = text.find('\n', begin) + 1;
  std::size_t end = text.find('\n', begin);
  int character = static_cast<int>(end - begin) - 1;
  std::vector<double> ms;
  for (int k = 0; k < n; ++k) {
    now += 1000;
    json change = {{"range",
                    {{"start", {{"line", line}, {"character", character}}},
                     {"end", {{"line", line}, {"character", character + 1}}}}},
                   {"text", std::to_string(k % 10)}};
    std::string body =
        message("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", k + 2}}},
                                           {"contentChanges", {change}}})
            .dump();
    auto t0 = std::chrono::steady_clock::now();
    server.receive(body, now);
    std::vector<std::string> out = server.tick(*server.next_due());
    auto t1 = std::chrono::steady_clock::now();
    if (out.size() != 1 || out[0].find("publishDiagnostics") == std::string::npos) {
      std::fprintf(stderr, "bench_lsp: no diagnostics after an edit\n");
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("  %-46s %8.2f %8.2f %8.2f\n", what, percentile(ms, 0.5), percentile(ms, 0.9),
              percentile(ms, 1.0));
  std::printf("    (%d lines, %zu diagnostics; the first: %s)\n", lines, told.size(),
              first.c_str());
}

std::string frame(const json& m) {
  std::string body = m.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

long status_kb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

void memory(const char* pl0lsp, const std::string& text, int documents) {
  int to[2], from[2];
  if (::pipe(to) != 0 || ::pipe(from) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    ::close(to[1]);
    ::close(from[0]);
    ::execl(pl0lsp, pl0lsp, "--stdio", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(to[0]);
  ::close(from[1]);
  std::string out = frame(message("initialize", json::object(), 1));
  for (int k = 0; k < documents; ++k) {
    out += frame(message("textDocument/didOpen",
                         open_params("file:///doc" + std::to_string(k) + ".pl0", text)));
  }
  // A request after the last document: its answer comes after every
  // document's diagnostics.
  out += frame(message("shutdown", json::object(), 2));
  if (::write(to[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::exit(1);
  std::string in;
  char buf[1 << 16];
  while (in.find(R"("id":2)") == std::string::npos) {
    ssize_t n = ::read(from[0], buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t told = 0;
  for (std::size_t at = 0; (at = in.find("publishDiagnostics", at)) != std::string::npos; ++at)
    ++told;
  long rss = status_kb(pid, "VmRSS:"), peak = status_kb(pid, "VmHWM:");
  std::string exit = frame(message("exit", json::object()));
  if (::write(to[1], exit.data(), exit.size()) < 0) ::kill(pid, SIGTERM);
  ::close(to[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::printf("  %d documents of %zu bytes open, %zu told their diagnostics\n", documents,
              text.size(), told);
  std::printf("  %-46s %8.1f MB\n  %-46s %8.1f MB\n", "pl0lsp resident", rss / 1024.0,
              "pl0lsp peak", peak / 1024.0);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_lsp PL0LSP [EDITS]\n");
    return 64;
  }
  int n = argc > 2 ? std::atoi(argv[2]) : 200;
  std::printf("pl0lsp: edit to diagnostics, debounce excluded (%d edits)\n", n);
  std::printf("  %-46s %8s %8s %8s\n", "ms", "median", "90%", "max");
  edits("2000 lines, compiled to the end", whole_program(), n);
  edits("2000 lines, stopped at the code store's limit", long_program(), n);
  memory(argv[1], whole_program(), 50);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_lsp: %s\n", e.what());
  return 1;
}

// Fuzz target: the run and its surroundings. The first bytes choose how the
// source is read, whether the console is a terminal, and one fault with its
// place; the rest is the source. Every run is compared with a plain run of
// the same source in memory (the source read whole, a file as the console,
// nothing failing, no signal):
// - In every run the size of the source reads and a terminal as the console
//   change nothing but the writes: the same status, console bytes and
//   TAB.SYM. On a terminal each line is written as it ends, so no write
//   holds more than two line ends (the most that one message has).
// - The source read fails after N bytes: the same run when the compiler
//   never needed byte N; otherwise status 2, TAB.SYM empty, and the console
//   is that of a plain run of the first N bytes up to the line end after
//   the last echoed bytes, then "cannot read the source file". With N = 0
//   the source cannot be opened at all (the second failure message, 255).
// - Standard output fails after N bytes: the same run when the plain console
//   has at most N bytes; otherwise the first N bytes of it, the failing
//   write's status, and TAB.SYM the plain one, empty, or absent (when the
//   prompt already failed).
// - TAB.SYM fails after N bytes: the same run when the listing has at most N
//   bytes; otherwise the same console, TAB.SYM empty (never a part of the
//   listing), and status 3 where the plain run ended with 0.
// - A signal already pending: 128 + n, the plain TAB.SYM, and a console that
//   is a prefix of the plain one.
// - A signal that interrupts read number K: the same run when there are
//   fewer reads; otherwise 128 + n, TAB.SYM empty or absent, and a console
//   that is a prefix of the plain one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "base/status.h"
#include "driver/run.h"
#include "tests/support/memory_platform.h"

namespace {

enum class Fault { none, source_read, console, listing, signal_pending, signal_at_read, count };

struct Outcome {
  int status;
  std::string console;
  std::optional<std::string> tabsym;
  bool operator==(const Outcome&) const = default;
};

struct Setup {
  std::string source;
  std::size_t chunk = std::string::npos;
  bool terminal = false;
  Fault fault = Fault::none;
  std::size_t n = 0;
  int sig = 0;
  int console_status = pl0::STATUS_OUTPUT;
};

// Names the relation that fails, then stops as a crash.
#define CHECK(x)                                                            \
  do {                                                                      \
    if (!(x)) {                                                             \
      std::fprintf(stderr, "fuzz_io: %s fails at line %d\n", #x, __LINE__); \
      __builtin_trap();                                                     \
    }                                                                       \
  } while (0)

bool starts_with(const std::string& s, const std::string& head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

Outcome run(const Setup& s, pl0::MemoryPlatform& pf) {
  pf.stdin_bytes = "prog.pl0\n";
  pf.files["prog.pl0"] = s.source;
  pf.chunk = s.chunk;
  pf.terminal = s.terminal;
  pl0::RunOptions options;
  options.step_budget = 20000;
  switch (s.fault) {
    case Fault::source_read: pf.fail_after = s.n; break;
    case Fault::console:
      pf.out.fail_after = s.n;
      pf.out.fail_status = s.console_status;
      break;
    case Fault::listing: pf.listing_fail_after = s.n; break;
    case Fault::signal_pending: pf.interrupted = s.sig; break;
    case Fault::signal_at_read:
      pf.signal_at_read = s.n;
      pf.signal = s.sig;
      break;
    default: break;
  }
  if (s.fault == Fault::signal_pending || s.fault == Fault::signal_at_read) {
    options.interrupt = &pf.interrupted;
  }
  int status = pl0::run(pf, options).status;
  return Outcome{status, pf.out.text, pf.listing()};
}

Outcome plain(const std::string& source) {
  Setup s;
  s.source = source;
  pl0::MemoryPlatform pf;
  return run(s, pf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Setup s;
  s.fault =
      static_cast<Fault>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(Fault::count) - 1));
  s.n = in.ConsumeIntegralInRange<std::size_t>(0, 1 << 14);
  std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  if (chunk != 0) s.chunk = chunk;
  s.terminal = in.ConsumeBool();
  constexpr int signals[] = {1, 2, 3, 15};
  s.sig = signals[in.ConsumeIntegralInRange<int>(0, 3)];
  s.console_status = in.ConsumeBool() ? pl0::STATUS_OUTPUT : pl0::STATUS_PIPE;
  s.source = in.ConsumeRemainingBytesAsString();

  const Outcome p = plain(s.source);
  pl0::MemoryPlatform pf;
  const Outcome v = run(s, pf);

  if (s.terminal) {
    std::size_t from = 0;
    for (std::size_t end : pf.out.ends) {
      int line_ends = 0;
      for (std::size_t k = from; k < end; ++k) line_ends += v.console[k] == '\n';
      CHECK(line_ends <= 2);
      from = end;
    }
  }

  switch (s.fault) {
    case Fault::none: CHECK(v == p); break;
    case Fault::source_read: {
      if (v == p) break;
      CHECK(v.status == 2 || (s.n == 0 && v.status == 255));
      CHECK(v.tabsym == "");
      if (s.n == 0) {
        CHECK(v.console ==
              "Zadej jmeno souboru obsahujiciho zdrojovy text: \nCHYBA! Nepodarilo se otevrit "
              "soubor se zdrojovym textem [prog.pl0]...\n");
        break;
      }
      const std::string message = "cannot read the source file\n";
      CHECK(v.console.size() > message.size());
      std::string before = v.console.substr(0, v.console.size() - message.size());
      CHECK(v.console.substr(before.size()) == message);
      CHECK(!before.empty() && before.back() == '\n');
      CHECK(starts_with(plain(s.source.substr(0, s.n)).console, before));
      break;
    }
    case Fault::console:
      if (p.console.size() <= s.n) {
        CHECK(v == p);
      } else {
        CHECK(v.status == s.console_status);
        CHECK(v.console == p.console.substr(0, s.n));
        CHECK(!v.tabsym || v.tabsym == p.tabsym || v.tabsym == "");
      }
      break;
    case Fault::listing:
      if (!p.tabsym || p.tabsym->size() <= s.n) {
        CHECK(v == p);
      } else {
        CHECK(v.console == p.console);
        CHECK(v.tabsym == "");
        CHECK(v.status == (p.status == 0 ? pl0::STATUS_OUTPUT : p.status));
      }
      break;
    case Fault::signal_pending:
      CHECK(v.status == pl0::STATUS_SIGNAL_BASE + s.sig);
      CHECK(v.tabsym == p.tabsym);
      CHECK(starts_with(p.console, v.console));
      break;
    case Fault::signal_at_read:
      if (pf.interrupted == 0) {
        CHECK(v == p);
      } else {
        CHECK(v.status == pl0::STATUS_SIGNAL_BASE + s.sig);
        CHECK(!v.tabsym || v.tabsym->empty());
        CHECK(starts_with(p.console, v.console));
      }
      break;
    default: break;
  }
  return 0;
}

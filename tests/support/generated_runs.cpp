// pl0_generated_runs: generated programs (tests/support/generator.h) run
// on the native reference loop, for the tests of the WebAssembly build
// (web/test/made_code.test.mjs), which run the same programs through the
// module that build makes of the code and compare. Prints one JSON
// document: the slice, and for each program its source, the console and
// exit status of pl0 on it (typed name prog.pl0), and the machine after
// every slice of SLICE steps while it runs (the steps, p, b, t and every
// cell of the stack); planned tells that the run started on code the
// WebAssembly build makes a module of.
//   pl0_generated_runs COUNT SEED SLICE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/status.h"
#include "driver/run.h"
#include "interpreter/wasm.h"
#include "tests/support/generator.h"
#include "tests/support/memory_platform.h"

namespace pl0 {
namespace {

struct Reference : Tracer {
  void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
};

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The machine after every slice of the reference loop that ends running.
// planned: the run started on code that the WebAssembly build makes a
// module of.
std::string states(const std::string& src, unsigned long slice, bool& planned) {
  MemoryPlatform pf;
  pf.files["prog.pl0"] = src;
  Reference reference;
  SessionOptions opt;
  opt.tracer = &reference;
  SessionCore core(pf, opt);
  std::string out = "[";
  core.guard([&] {
    int status = core.open("prog.pl0");
    if (status != STATUS_OK) return status;
    status = core.compile();
    if (core.errors() != 0) return status;
    const CODESTORE& store = core.state().store;
    planned = wasm_plan({store.code, static_cast<std::size_t>(store.cx)}).ok;
    core.start();
    while (core.slice(slice) == Halt::budget) {
      const MACHINE& vm = core.state().vm;
      out += out.size() > 1 ? ",\n" : "\n";
      out += "{\"steps\":" + std::to_string(vm.steps) + ",\"p\":" + std::to_string(vm.p) +
             ",\"b\":" + std::to_string(vm.b) + ",\"t\":" + std::to_string(vm.t) + ",\"cells\":[";
      for (int k = 0; k < STACK_SIZE; ++k) out += (k ? "," : "") + std::to_string(vm.s[k]);
      out += "]}";
    }
    return status;
  });
  return out + "]";
}

}  // namespace
}  // namespace pl0

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: pl0_generated_runs COUNT SEED SLICE\n", stderr);
    return 64;
  }
  const int count = std::atoi(argv[1]);
  const unsigned long slice = std::strtoul(argv[3], nullptr, 10);
  // Loops of up to 300 rounds and much fuel: runs of many slices.
  pl0::Generator gen(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), 300, 2000);
  std::printf("{\"slice\":%lu,\"cases\":[", slice);
  for (int k = 0; k < count; ++k) {
    const std::string src = gen.program();
    pl0::Reference reference;
    pl0::SessionOptions opt;
    opt.tracer = &reference;
    const pl0::MemoryResult r = pl0::run_source(src, opt);
    bool planned = false;
    const std::string states = pl0::states(src, slice, planned);
    std::printf("%s\n{\"source\":%s,\"console\":%s,\"status\":%d,\"planned\":%s,\"states\":%s}",
                k ? "," : "", pl0::quoted(src).c_str(), pl0::quoted(r.console).c_str(), r.status,
                planned ? "true" : "false", states.c_str());
  }
  std::printf("]}\n");
  return 0;
}

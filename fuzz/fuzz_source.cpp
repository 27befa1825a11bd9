// Fuzz target: arbitrary bytes as the source file, compiled, listed and,
// when free of errors, run. Each program runs three times with the same
// step budget: in the engine, in the reference loop (a tracer sends the
// run there) and as native code; all must print the same bytes, leave the
// same TAB.SYM and end with the same status.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interpreter/interpret.h"
#include "tests/support/memory_platform.h"

namespace {
struct NoTrace : pl0::Tracer {
  void traced(unsigned long, int, const pl0::INSTRUCTION&, const pl0::MACHINE&,
              pl0::SOURCEPOS) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  pl0::RunOptions engine;
  engine.engine = pl0::Engine::fast;
  engine.step_budget = 20000;
  pl0::MemoryResult a = pl0::run_source(src, engine);
  switch (a.status) {
    case 0:
    case 1:
    case 2:
    case 124: break;
    default: __builtin_trap();
  }
  if (!a.tabsym) __builtin_trap();  // the name was read, so TAB.SYM exists
  NoTrace trace;
  pl0::RunOptions reference = engine;
  reference.tracer = &trace;
  pl0::MemoryResult b = pl0::run_source(src, reference);
  if (b.status != a.status || b.console != a.console || b.tabsym != a.tabsym) __builtin_trap();
  pl0::RunOptions native = engine;
  native.engine = pl0::Engine::native;
  pl0::MemoryResult c = pl0::run_source(src, native);
  if (c.status != a.status || c.console != a.console || c.tabsym != a.tabsym) __builtin_trap();
  return 0;
}

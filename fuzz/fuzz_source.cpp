// Fuzz target: arbitrary bytes as the source file, compiled, listed and,
// when free of errors, run. Each program runs twice: in the machine's fast
// loop (with a budget of jumps and calls) and in the loop that checks and
// counts every instruction; when the first run ends by itself, both must
// print the same bytes, leave the same TAB.SYM and end with the same status.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/support/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  pl0::RunOptions fast;
  fast.jump_budget = 2000;
  pl0::MemoryResult a = pl0::run_source(src, fast);
  switch (a.status) {
    case 0:
    case 1:
    case 2:
    case 124: break;
    default: __builtin_trap();
  }
  if (!a.tabsym) __builtin_trap();  // the name was read, so TAB.SYM exists
  if (a.status == 124) return 0;
  // At most 2001 runs through a code store of 201 instructions.
  pl0::RunOptions slow;
  slow.step_budget = 2001UL * 201 + 1;
  pl0::MemoryResult b = pl0::run_source(src, slow);
  if (b.status != a.status || b.console != a.console || b.tabsym != a.tabsym) __builtin_trap();
  return 0;
}

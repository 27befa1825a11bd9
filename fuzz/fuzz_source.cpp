// Fuzz target: arbitrary bytes as the source file, compiled, listed and,
// when free of errors, run with a step budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pl0::RunOptions options;
  options.step_budget = 200000;
  pl0::MemoryResult r =
      pl0::run_source(std::string_view(reinterpret_cast<const char*>(data), size), options);
  // Every end is one of the known statuses, and TAB.SYM exists once the
  // name was read.
  switch (r.status) {
    case 0:
    case 1:
    case 2:
    case 124: break;
    default: __builtin_trap();
  }
  if (!r.tabsym) __builtin_trap();
  return 0;
}

// Fuzz target: arbitrary bytes as standard input, the typed name, with a
// small working directory of sources, a directory and an old TAB.SYM.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/run.h"
#include "tests/support/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pl0::MemoryPlatform pf;
  pf.stdin_bytes.assign(reinterpret_cast<const char*>(data), size);
  pf.files["a.pl0"] =
      "var n;\nprocedure p;\nbegin\nn := n - 1;\nif n # 0 then call p\nend;\nbegin\nn := 2;\ncall "
      "p\nend.\n";
  pf.files["b"] = "const c = 7; var x; begin x := c / 0 end.";
  pf.files["bad.pl0"] = "begin x := (1 end";
  pf.files["dir"] = "";
  pf.unreadable.insert("dir");
  pf.files["TAB.SYM"] = "old\r\n";
  pl0::RunOptions options;
  options.step_budget = 100000;
  int status = pl0::run(pf, options).status;
  if (status != 0 && status != 1 && status != 2 && status != 255) __builtin_trap();
  return 0;
}

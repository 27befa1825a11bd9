// In-process micro-benchmarks: the machine's loop, the number writer, and a
// whole compile-and-run of a small program.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver/run.h"
#include "interpreter/interpret.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"

namespace pl0 {
namespace {

class NullSink : public Sink {
 public:
  int write(const char*, std::size_t n) override {
    benchmark::DoNotOptimize(n);
    return 0;
  }
};

// var j, x; begin j := 0; while j < 1000 do begin x := j; j := j + 1 end end.
const INSTRUCTION store_loop[] = {
    {jmp, 0, 1},  {ing, 0, 5},  {lit, 0, 0}, {sto, 0, 3}, {lod, 0, 3}, {lit, 0, 1000},
    {opr, 0, 10}, {jpc, 0, 16}, {lod, 0, 3}, {sto, 0, 4}, {lod, 0, 3}, {lit, 0, 1},
    {opr, 0, 2},  {sto, 0, 3},  {jmp, 0, 4}, {ret, 0, 0}, {ret, 0, 0},
};

void BM_MachineLoop(benchmark::State& state) {
  NullSink sink;
  WiredRun run{&sink};
  Console& con = run.con;
  CODESTORE* store = &run.store;
  SOURCEREADER* rd = &run.rd;
  MACHINE* vm = &run.vm;
  for (const INSTRUCTION& i : store_loop) store->code[store->cx++] = i;
  store->code[7].a = 15;  // the loop's exit: the main program's ret
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    vm->start();
    execute(*vm, *store, con, *rd, {}, 0);
  }
  con.flush();
  state.SetItemsProcessed(state.iterations() * 11000);  // instructions
}
BENCHMARK(BM_MachineLoop);

void BM_NumberWriter(benchmark::State& state) {
  NullSink sink;
  FakeClock clock;
  Console con(sink, false, clock);
  std::int16_t v = -32768;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    char* out = con.values_begin();
    const char* limit = con.values_limit();
    for (int k = 0; k < 1000; ++k) {
      out = Console::put_value(out, v);
      v = static_cast<std::int16_t>(v + 97);
      if (out >= limit) {
        con.values_end(out);
        con.flush();
        out = con.values_begin();
      }
    }
    con.values_end(out);
  }
  con.flush();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NumberWriter);

void BM_CompileAndRun(benchmark::State& state) {
  const char* src =
      "var n;\nprocedure p;\nbegin\nn := n - 1;\nif n # 0 then call p\nend;\n"
      "begin\nn := 2;\ncall p\nend.\n";
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(run_source(src).status);
  }
}
BENCHMARK(BM_CompileAndRun);

}  // namespace
}  // namespace pl0

BENCHMARK_MAIN();

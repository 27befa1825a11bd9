// interpreter/wasm_run.cpp: runs the machine as a WebAssembly module of its
// own in the WebAssembly build (the module interpreter/wasm.cpp writes),
// the loop around it doing what the native code's loop does
// (interpreter/native.cpp): the count's windows, the output buffer, error
// 31, a signal, and the reference loop where a frame may not fit. The host
// compiles the module's bytes (new WebAssembly.Module, which a worker and
// node allow for any size), instantiates it on this module's memory and
// puts its function into this module's table, so that it is called as any
// function through a pointer. Where the host refuses, or the code has not
// the shape the module is made for, the engine runs the code. Elsewhere
// there is no such module and the engine runs.
#include <cstdint>
#include <span>
#include <vector>

#include "interpreter/loops.h"
#include "interpreter/wasm.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace pl0 {

// The module made for one code store: the code it was made from, its plan,
// and the host's function, 0 when the host refused it.
struct WASM_MADE {
  std::vector<INSTRUCTION> code;
  WASM_PLAN plan;
  int function = 0;

  WASM_MADE() = default;
  WASM_MADE(const WASM_MADE&) = delete;
  WASM_MADE& operator=(const WASM_MADE&) = delete;
  ~WASM_MADE();

  bool made_from(std::span<const INSTRUCTION> c) const {
    if (c.size() != code.size()) return false;
    for (std::size_t k = 0; k < c.size(); ++k) {
      if (c[k].f != code[k].f || c[k].l != code[k].l || c[k].a != code[k].a) return false;
    }
    return true;
  }
};

MADECODE::MADECODE() = default;
MADECODE::~MADECODE() = default;

#if !defined(__EMSCRIPTEN__)

WASM_MADE::~WASM_MADE() = default;

Exit RUN::wasm() { return engine(); }

#else

// The host's side: compile and instantiate the bytes, put the function
// into the table; 0 when it cannot. Written for the optimizer of Debian's
// Emscripten: var, no arrows.
EM_JS(int, pl0_wasm_make, (const std::uint8_t* bytes, int n), {
  try {
    var module = new WebAssembly.Module(HEAPU8.slice(bytes, bytes + n));
    var run = new WebAssembly.Instance(module, {env : {memory : wasmMemory}}).exports.run;
    var index = wasmTable.length;
    wasmTable.grow(1);
    wasmTable.set(index, run);
    return index;
  } catch (e) {
    return 0;
  }
});
EM_JS(void, pl0_wasm_drop, (int index), { wasmTable.set(index, null); });

WASM_MADE::~WASM_MADE() {
  if (function != 0) pl0_wasm_drop(function);
}

namespace {

#if defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool SHARED_MEMORY = true;
#else
constexpr bool SHARED_MEMORY = false;
#endif

std::int32_t address(const volatile void* p) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p));
}
char* pointer(std::int32_t a) { return reinterpret_cast<char*>(static_cast<std::uintptr_t>(a)); }

// The module for code, made once for each code a run runs.
const WASM_MADE& made_for(MADECODE& made, std::span<const INSTRUCTION> code) {
  if (made.wasm != nullptr && made.wasm->made_from(code)) return *made.wasm;
  made.wasm = std::make_unique<WASM_MADE>();
  WASM_MADE& w = *made.wasm;
  w.code.assign(code.begin(), code.end());
  w.plan = wasm_plan(code);
  if (w.plan.ok) {
    const std::vector<std::uint8_t> bytes = wasm_module(code, w.plan, SHARED_MEMORY);
    w.function = pl0_wasm_make(bytes.data(), static_cast<int>(bytes.size()));
  }
  return w;
}

}  // namespace

Exit RUN::wasm() {
  const std::span<const INSTRUCTION> code{store.code, static_cast<std::size_t>(store.cx)};
  const WASM_MADE& w = made_for(*made, code);
  if (w.function == 0) return engine();
  const WASM_PLAN& plan = w.plan;
  const int depth = plan.depth;
  auto enter = reinterpret_cast<int (*)(WASM_CONTEXT*)>(static_cast<std::uintptr_t>(w.function));

  WASM_CONTEXT c;
  c.s = address(m.s);
  c.out_limit = address(con.values_limit());
  c.interrupt = address(interrupt);
  c.straights = address(plan.straights.data());
  c.offsets = address(plan.offsets.data());
  // The registers out to the machine and back; the count at p, or at the
  // end of the run.
  auto save = [&](bool ended = false) {
    m.p = c.p;
    m.b = c.b;
    m.t = c.t;
    m.steps = steps_at(c.left, ended ? 0 : plan.straight_at(c.p));
    con.values_end(pointer(c.out));
  };
  auto load = [&] {
    c.p = m.p;
    c.b = m.b;
    c.t = m.t;
    c.left = static_cast<std::int32_t>(open_window(plan.straight_at(m.p)));
    c.out = address(con.values_begin());
  };
  load();
  for (;;) {
    const int p = c.p;
    if (c.left < 0) {  // the straight run from p does not fit in the count
      save();
      if (!next_window(plan.straight_at(p))) return reference(-1);  // the last steps
      load();
    }
    if (p < 0 || p >= store.cx || plan.off[static_cast<std::size_t>(p)] != c.t - c.b) {
      save();
      return engine();
    }
    if (!plan.entry[static_cast<std::size_t>(p)]) {  // within a segment: on to its end
      save();
      Exit e = reference(depth, &plan.entry);
      if (e != Exit::room) return e;
      load();
      continue;
    }
    if (c.t + depth > TOP) {  // a frame the code did not reserve
      save();
      Exit e = reference(depth);
      if (e != Exit::room) return e;
      load();
      continue;
    }
    switch (enter(&c)) {
      case WASM_REENTER:
        if (c.p == 0) {  // the main program returned
          save(true);
          return Exit::finished;
        }
        break;
      case WASM_SIGNAL:  // at the jmp or cal p, fetched and not executed
        save();
        ++m.p;
        signalled();
      case WASM_HAND_OVER: {
        save();
        Exit e = reference(depth);
        if (e != Exit::room) return e;
        load();
        break;
      }
      case WASM_FLUSH:
        con.values_end(pointer(c.out));
        con.flush();
        c.out = address(con.values_begin());
        break;
      case WASM_BY_ZERO:
        save();
        errors.error(31);
        c.out = address(con.values_begin());
        break;
      default:  // never: the module leaves for one of the reasons above
        save();
        return engine();
    }
  }
}

#endif

}  // namespace pl0

// A program stopped after a number of steps on each loop of the machine,
// and the check that the engine and the native code stop where the
// reference loop stops: after the same count of steps, at the same next
// instruction with the same registers and the same stack, stale cells
// included, having printed the same and ending with the same status. The
// budgets tried on a program are the ones where a count a straight run at a
// time could go wrong: 1 and 2, the straight run from each entry of the
// code, each side of the jumps the run makes, and its end.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "compiler/shape.h"
#include "driver/run.h"
#include "tests/support/memory_platform.h"

namespace pl0 {

// Where a run stood when it stopped.
struct Stopped {
  int status = STATUS_OK;
  Halt halt = Halt::finished;
  std::string console;
  MACHINE vm;
  std::vector<INSTRUCTION> code;  // the compiled code, when it compiled
};

// Opens prog.pl0 and compiles it, then starts the machine when there are no
// errors; false, with the status to end with, when the run does not start.
inline bool started(SessionCore& core, int& status) {
  status = core.open("prog.pl0");
  if (status != STATUS_OK) return false;
  status = core.compile();
  if (core.errors() != 0) return false;
  core.start();
  return true;
}

// Compiles src as prog.pl0 and, free of errors, runs the machine for at
// most steps (0: to its end) on path; a tracer sends it through the
// reference loop. The fastest path moves from the engine to native code
// once hot_steps have run. On a terminal the console writes every line as
// it ends: every stored value leaves the native code to be written.
inline Stopped run_for(std::string_view src, Engine path, unsigned long steps,
                       Tracer* tracer = nullptr, unsigned long hot_steps = HOT_STEPS,
                       bool terminal = false) {
  MemoryPlatform pf;
  pf.terminal = terminal;
  pf.files["prog.pl0"] = std::string(src);
  SessionOptions opt;
  opt.engine = path;
  opt.tracer = tracer;
  opt.hot_steps = hot_steps;
  SessionCore core(pf, opt);
  Stopped r;
  r.status = core.guard([&] {
    int status = STATUS_OK;
    if (!started(core, status)) return status;
    const CODESTORE& store = core.state().store;
    r.code.assign(store.code, store.code + store.cx);
    r.halt = core.slice(steps);
    return status;
  });
  r.console = pf.out.text;
  r.vm = core.state().vm;
  return r;
}

// The code index, the f and the top after each instruction the reference
// loop runs.
struct StepsSeen : Tracer {
  struct Step {
    int at;
    FCT f;
    int t;
  };
  std::vector<Step> steps;
  void traced(unsigned long, int at, const INSTRUCTION& i, const MACHINE& m, SOURCEPOS) override {
    steps.push_back({at, i.f, m.t});
  }
};

// The budgets to try on src, from a reference run of at most cap steps.
inline std::vector<unsigned long> budgets_for(std::string_view src, unsigned long cap = 300000) {
  StepsSeen seen;
  const Stopped ran = run_for(src, Engine::reference, cap, &seen);
  std::vector<unsigned long> out = {1, 2};
  if (ran.code.empty()) return out;
  const SHAPE shape = shape_of(ran.code);
  for (std::size_t k = 0; k < shape.entry.size(); ++k) {
    if (shape.entry[k]) out.push_back(static_cast<unsigned long>(shape.straight[k]));
  }
  // The steps that jump: the first few dozen, then a spread of the rest.
  std::vector<unsigned long> jumps;
  for (std::size_t k = 0; k < seen.steps.size(); ++k) {
    const FCT f = seen.steps[k].f;
    if (f == jmp || f == jpc || f == cal || f == ret) jumps.push_back(k + 1);
  }
  constexpr std::size_t FIRST = 48, SPREAD = 16;
  std::vector<unsigned long> tried(jumps.begin(), jumps.begin() + std::min(FIRST, jumps.size()));
  for (std::size_t k = 1; jumps.size() > FIRST && k <= SPREAD; ++k)
    tried.push_back(jumps[FIRST + (jumps.size() - FIRST - 1) * k / SPREAD]);
  tried.push_back(ran.vm.steps);  // the end, or the cap
  for (unsigned long s : tried) {
    for (unsigned long b : {s - 1, s, s + 1}) out.push_back(b);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove(out.begin(), out.end(), 0ul), out.end());
  return out;
}

// Where a run on path stopped against where the reference loop stopped.
inline void expect_same_stop(const Stopped& got, const Stopped& want) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.halt, want.halt);
  EXPECT_EQ(got.vm.steps, want.vm.steps);
  EXPECT_EQ(got.vm.p, want.vm.p);
  EXPECT_EQ(got.vm.b, want.vm.b);
  EXPECT_EQ(got.vm.t, want.vm.t);
  EXPECT_EQ(got.console, want.console);
  const auto differ = std::mismatch(got.vm.s, got.vm.s + STACK_SIZE, want.vm.s);
  EXPECT_EQ(differ.first, got.vm.s + STACK_SIZE) << "cell " << differ.first - got.vm.s << " holds "
                                                 << *differ.first << ", not " << *differ.second;
}

// The engine and the native code against the reference loop, stopped
// after steps; the native code also on a terminal, where it leaves after
// every sto and enters again just after it.
inline void expect_same_at(std::string_view src, unsigned long steps) {
  const Stopped want = run_for(src, Engine::reference, steps);
  for (Engine path : {Engine::fast, Engine::native}) {
    SCOPED_TRACE(testing::Message()
                 << (path == Engine::fast ? "engine" : "native code") << ", " << steps << " steps");
    expect_same_stop(run_for(src, path, steps), want);
  }
  SCOPED_TRACE(testing::Message() << "native code on a terminal, " << steps << " steps");
  expect_same_stop(run_for(src, Engine::native, steps, nullptr, HOT_STEPS, true), want);
}

// The fastest path against the reference loop over steps (0: the whole
// run), moving from the engine to native code after each count of
// hot_steps in budgets_for(src) and 0: the engine's count runs out at the
// first arrival past it, so the switch falls after every kind of jump and
// with every kind of instruction last on the engine. The engine and the
// native code alone run the same steps first, to their end or a stop
// that no budget ends before (an error that stops the run within a fast
// loop), and the native code on a terminal, where it goes on after each
// sto with the register copies it kept.
inline void expect_same_at_every_switch(std::string_view src, unsigned long steps) {
  const Stopped want = run_for(src, Engine::reference, steps);
  expect_same_at(src, steps);
  {
    SCOPED_TRACE("native code on a terminal");
    expect_same_stop(run_for(src, Engine::native, steps, nullptr, HOT_STEPS, true), want);
  }
  std::vector<unsigned long> hot = budgets_for(src);
  hot.insert(hot.begin(), 0);
  for (unsigned long h : hot) {
    SCOPED_TRACE(testing::Message() << "native code after " << h << " steps on the engine");
    expect_same_stop(run_for(src, Engine::fastest, steps, nullptr, h), want);
    if (::testing::Test::HasFailure()) return;
  }
}

// expect_same_at for every budget of budgets_for(src); stops at the first
// failure.
inline void expect_same_at_every_budget(std::string_view src) {
  for (unsigned long steps : budgets_for(src)) {
    expect_same_at(src, steps);
    if (::testing::Test::HasFailure()) return;
  }
}

// The run of src on path in slices of at most slice steps each, every one
// resumed where the last stopped, as the playground runs it; what it printed
// and where it ended.
inline Stopped run_in_slices(std::string_view src, Engine path, unsigned long slice,
                             unsigned long hot_steps = HOT_STEPS) {
  MemoryPlatform pf;
  pf.files["prog.pl0"] = std::string(src);
  SessionOptions opt;
  opt.engine = path;
  opt.hot_steps = hot_steps;
  SessionCore core(pf, opt);
  Stopped r;
  r.status = core.guard([&] {
    int status = STATUS_OK;
    if (!started(core, status)) return status;
    constexpr unsigned long MOST_STEPS = 400000;  // a bound, should a slice never end the run
    while (core.slice(slice) == Halt::budget && core.state().vm.steps < MOST_STEPS) {
    }
    r.halt = core.state().vm.steps < MOST_STEPS ? Halt::finished : Halt::budget;
    core.finish(r.halt);
    return status;
  });
  r.console = pf.out.text;
  r.vm = core.state().vm;
  return r;
}

// Every loop, resumed in slices of each size from 1 to most steps, ends as
// one whole run of the reference loop: a slice ends at a jump the count
// refuses for some size, and the next one must go on from there.
// With the fastest loop (on the engine, then hot_steps into each slice
// native code), slices of least to most steps.
inline void expect_slices_as_one_run(std::string_view src, unsigned long most,
                                     unsigned long least = 1, unsigned long hot_steps = HOT_STEPS) {
  const Stopped want = run_in_slices(src, Engine::reference, 0);
  for (Engine path : {Engine::reference, Engine::fast, Engine::native, Engine::fastest}) {
    for (unsigned long slice = least; slice <= most; ++slice) {
      SCOPED_TRACE(testing::Message()
                   << "engine " << static_cast<int>(path) << ", slices of " << slice << " steps");
      const Stopped got = run_in_slices(src, path, slice, hot_steps);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.halt, want.halt);
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.vm.steps, want.vm.steps);
      EXPECT_EQ(got.vm.t, want.vm.t);
      const auto differ = std::mismatch(got.vm.s, got.vm.s + STACK_SIZE, want.vm.s);
      EXPECT_EQ(differ.first, got.vm.s + STACK_SIZE)
          << "cell " << differ.first - got.vm.s << " holds " << *differ.first << ", not "
          << *differ.second;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace pl0

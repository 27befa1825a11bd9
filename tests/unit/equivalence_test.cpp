// The engine and the native code against the reference loop: every golden
// source, every example and a few thousand generated programs run through
// all three, in process; the console bytes, TAB.SYM and the exit status
// must agree. A tracer sends a run through the reference loop. Then each
// stops after many step budgets (tests/unit/every_loop.h) where it must
// stop as the reference loop does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/interpret.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"
#include "tests/unit/every_loop.h"

namespace pl0 {
namespace {

struct NoTrace : Tracer {
  void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
};

// The engine and the native code against the reference loop on one
// source, with the same step budget (0: none); the native code also on a
// terminal, where every stored value leaves it to be written and it goes
// on after the sto with the register copies it kept.
void expect_same(const std::string& src, unsigned long step_budget) {
  NoTrace trace;
  RunOptions reference;
  reference.tracer = &trace;
  reference.step_budget = step_budget;
  MemoryResult want = run_source(src, reference);
  for (Engine path : {Engine::fast, Engine::native}) {
    for (bool terminal : {false, true}) {
      if (terminal && path != Engine::native) continue;
      SCOPED_TRACE(path == Engine::fast ? "engine"
                   : terminal           ? "native code, on a terminal"
                                        : "native code");
      RunOptions opt;
      opt.engine = path;
      opt.step_budget = step_budget;
      MemoryResult got = run_source(src, opt, terminal);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.tabsym, want.tabsym);
    }
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every .pl0 of the golden cases and the examples.
std::vector<std::filesystem::path> golden_sources_and_examples() {
  const std::filesystem::path root = PL0_SOURCE_DIR;
  std::vector<std::filesystem::path> sources;
  for (const auto& dir : std::filesystem::directory_iterator(root / "tests/golden")) {
    if (!std::filesystem::is_directory(dir.path() / "files")) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir.path() / "files"))
      if (f.path().extension() == ".pl0") sources.push_back(f.path());
  }
  for (const auto& f : std::filesystem::directory_iterator(root / "examples"))
    if (f.path().extension() == ".pl0") sources.push_back(f.path());
  return sources;
}

TEST(Equivalence, GoldenSourcesAndExamples) {
  const std::vector<std::filesystem::path> sources = golden_sources_and_examples();
  ASSERT_GT(sources.size(), 50u);
  for (const auto& path : sources) {
    SCOPED_TRACE(path.string());
    expect_same(read_file(path), 0);
  }
}

// Random programs that end: loops count a counter of their own up to a
// bound, and every call spends one unit of the global fuel, so that
// recursion (a procedure may call itself and its ancestors) goes deep,
// sometimes past the stack limit, but not forever. Procedures print their
// locals before assigning them, so that cells an earlier frame or an earlier
// expression left above the top are seen.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string program() {
    out_.str("");
    scopes_.clear();
    procs_.clear();
    out_ << "const c0 = 0, c7 = 7, cbig = 2048;\nvar fuel, g1, g2, g3, k0, k1, k2;\n";
    scopes_.push_back({{"g1", "g2", "g3"}, "k", 0});
    int n = pick(0, 2);
    for (int k = 0; k < n; ++k) procedure(1);
    out_ << "begin\nfuel := " << pick(0, 400) << ";\n";
    statements(2);
    out_ << "\nend.\n";
    return out_.str();
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  void procedure(int level) {
    std::string name = "p" + std::to_string(procs_.size());
    procs_.push_back({name, level});
    out_ << "procedure " << name << ";\n";
    std::vector<std::string> locals;
    out_ << "var " << name << "k0, " << name << "k1, " << name << "k2";
    for (int k = pick(0, 4); k > 0; --k) {
      locals.push_back(name + "v" + std::to_string(k));
      out_ << ", " << locals.back();
    }
    out_ << ";\n";
    scopes_.push_back({locals, name + "k", 0});
    std::size_t visible = procs_.size();
    if (level < 3 && chance(30)) procedure(level + 1);
    out_ << "begin\n";
    for (int k = 0; k < 3; ++k)
      out_ << "g1 := " << name << "k" << k << ";\n";  // before any assignment
    for (const std::string& v : locals) out_ << "g1 := " << v << ";\n";
    statements(1);
    out_ << "\nend;\n";
    scopes_.pop_back();
    procs_.resize(visible);  // nested procedures go out of scope
  }

  // A variable to assign (no loop counter), or to read (any).
  std::string variable(bool any = false) {
    std::vector<std::string> all;
    for (const auto& scope : scopes_) {
      all.insert(all.end(), scope.vars.begin(), scope.vars.end());
      if (any) all.push_back(scope.counter + std::to_string(pick(0, 2)));
    }
    if (any) all.push_back("fuel");
    return all[static_cast<std::size_t>(pick(0, static_cast<int>(all.size()) - 1))];
  }

  std::string factor(int depth) {
    int k = pick(0, 9);
    if (depth > 0 && k < 2) return "(" + expression(depth - 1) + ")";
    if (k < 6) return variable(true);
    if (k < 7) return chance(50) ? "c0" : chance(50) ? "c7" : "cbig";
    return std::to_string(chance(70) ? pick(0, 20) : pick(0, 2048));
  }
  std::string term(int depth) {
    std::string s = factor(depth);
    static const char* const ops[] = {" * ", " * ", " / ", " % "};
    for (int n = pick(0, 2); n > 0; --n) s += ops[pick(0, 3)] + factor(depth);
    return s;
  }
  std::string expression(int depth) {
    std::string s = chance(20) ? "-" : chance(10) ? "+" : "";
    s += term(depth);
    for (int n = pick(0, 2); n > 0; --n) s += (chance(50) ? " + " : " - ") + term(depth);
    return s;
  }
  std::string condition() {
    if (chance(15)) return "odd " + expression(1);
    if (chance(20)) {
      // A constant against a chain of n variables nested to the right, all
      // loaded before the first operation: the native code materialises the
      // relation in the register after the n that hold them, each register
      // in turn, while the others hold cells whose writes wait.
      static const char* const op[] = {" + ", " - ", " * "};
      static const char* const rel[] = {" = ", " # ", " < ", " <= ", " > ", " >= "};
      std::string chain = std::to_string(pick(0, 4)) + rel[pick(0, 5)] + variable(true);
      std::string close;
      for (int n = pick(0, 9); n > 0; --n) {
        chain += op[pick(0, 2)];
        chain += "(" + variable(true);
        close += ")";
      }
      return chain + close;
    }
    static const char* const rel[] = {" = ", " # ", " <> ", " < ", " <= ", " > ", " >= "};
    std::string left = chance(50) ? variable(true) : expression(1);
    std::string right = chance(50) ? std::to_string(pick(0, 30)) : expression(0);
    return left + rel[pick(0, 6)] + right;
  }

  void statement(int depth) {
    int k = pick(0, 9);
    if (k < 4 || depth <= 0) {
      out_ << variable() << " := " << expression(1);
    } else if (k < 6) {
      out_ << "if " << condition() << " then ";
      statement(depth - 1);
    } else if (k < 8 && scopes_.back().loops < 3) {
      // A counter of its own, which no other statement assigns.
      Scope& scope = scopes_.back();
      std::string i = scope.counter + std::to_string(scope.loops++);
      int bound = pick(0, 6);
      out_ << "begin " << i << " := 0; while " << i << " < " << bound << " do begin ";
      statement(depth - 1);
      out_ << "; " << i << " := " << i << " + 1 end end";
      --scope.loops;
    } else if (!procs_.empty()) {
      const auto& p =
          procs_[static_cast<std::size_t>(pick(0, static_cast<int>(procs_.size()) - 1))];
      out_ << "if fuel > 0 then begin fuel := fuel - 1; call " << p.name << " end";
    } else {
      statements(depth - 1);
      return;
    }
  }
  void statements(int depth) {
    out_ << "begin\n";
    for (int n = pick(1, 3); n > 0; --n) {
      statement(depth);
      out_ << (n > 1 ? ";\n" : "\n");
    }
    out_ << "end";
  }

  // The variables of one block, and the prefix of its three loop counters.
  struct Scope {
    std::vector<std::string> vars;
    std::string counter;
    int loops;  // loops open in the block
  };
  struct Proc {
    std::string name;
    int level;
  };
  std::mt19937 rng_;
  std::ostringstream out_;
  std::vector<Scope> scopes_;
  std::vector<Proc> procs_;
};

TEST(Equivalence, GeneratedPrograms) {
  Generator gen(20261224);
  int ran = 0, overflowed = 0;
  for (int k = 0; k < 3000; ++k) {
    std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same(src, 200000);
    MemoryResult r = run_source(src, {});
    ran += r.console.find(" END PL/0") != std::string::npos;
    overflowed += r.console.find("stack overflow") != std::string::npos;
    if (::testing::Test::HasFailure()) break;
  }
  // The generator reaches what it is for.
  EXPECT_GT(ran, 2000);
  EXPECT_GT(overflowed, 50);
}

// A run resumed in slices, on every loop, ends as one whole run: on short
// programs of loops, calls and divisions, slices of every size up to a few
// dozen steps, so that every jump is refused at the end of some slice.
TEST(Equivalence, SlicesResumeAsOneRun) {
  const char* const programs[] = {
      // a loop of 6 values
      "var i;\nbegin i := 0; while i < 6 do i := i + 1 end.\n",
      // a loop whose jpc jumps back over an if that skips
      "var i, s;\nbegin i := 0; s := 0;\n"
      "while i # 5 do begin if odd i then s := s + i; i := i + 1 end end.\n",
      // calls from a loop, one recursive, and a return to each of them
      "var n, k;\nprocedure down; begin n := n - 1; if n > 0 then call down end;\n"
      "procedure once; k := k + 1;\n"
      "begin k := 0; while k < 3 do begin n := 2; call down; call once end end.\n",
      // a division by 0 in a loop
      "var x, y;\nbegin y := 0; x := 3; while x > 0 do begin x := x - 1; y := x / y end end.\n",
  };
  for (const char* src : programs) {
    SCOPED_TRACE(src);
    expect_slices_as_one_run(src, 40);
    if (::testing::Test::HasFailure()) return;
  }
  // Slices long enough for the fastest loop to run them on the engine and
  // move to native code a few steps into each.
  const char* const loop =
      "var i, s;\nprocedure add; s := s + i;\n"
      "begin i := 0; s := 0; while i < 3000 do begin call add; i := i + 1 end end.\n";
  for (unsigned long hot : {1ul, 2ul, 7ul}) {
    SCOPED_TRACE(hot);
    expect_slices_as_one_run(loop, (1ul << 14) + 8, 1ul << 14, hot);
    if (::testing::Test::HasFailure()) return;
  }
}

// Every loop stops after the same step as the reference loop, at 1 and 2
// steps, the length of each straight run, just before, at and just after
// each jump, and at the end.
// Programs whose runs go through every way control arrives somewhere.
const char* const ARRIVING[] = {
    // a procedure returning to more places than the native code's ret
    // compares one by one
    "var n;\nprocedure p; n := n + 1;\n"
    "begin call p; call p; n := 0; call p; call p; call p; call p; call p end.\n",
    // loops whose jpc jumps out, ifs that skip, nested and recursive calls
    "var i, s;\nprocedure add;\n  var k;\n  procedure deeper; s := s + k;\n"
    "  begin k := i; if odd k then call deeper; if k > 3 then begin i := i - 1; call add end "
    "end;\n"
    "begin i := 9; s := 0; while i > 0 do begin call add; i := i - 1 end end.\n",
    // procedures calling the ones that declare them, at their blocks' jmp,
    // through two and three static links
    "var n;\nprocedure a;\n  var x;\n  procedure b;\n    procedure c;\n"
    "    begin if odd n then call a; if x > 0 then begin x := x - 1; call b end end;\n"
    "  call c;\nbegin x := 2; n := n - 1; call b end;\nbegin n := 6; call a end.\n",
    // a division by 0 on the way, and one by a constant
    "var x, y;\nbegin y := 0; x := 7; while x > 0 do begin x := x - 1; y := x / y; y := x / 3 "
    "end "
    "end.\n",
};

TEST(Equivalence, EveryBudgetStopsEveryLoopAtTheSameStep) {
  for (const char* src : ARRIVING) {
    SCOPED_TRACE(src);
    expect_same_at_every_budget(src);
    if (::testing::Test::HasFailure()) return;
  }
  for (const auto& path : golden_sources_and_examples()) {
    SCOPED_TRACE(path.string());
    expect_same_at_every_budget(read_file(path));
    if (::testing::Test::HasFailure()) return;
  }
  Generator gen(20260101);
  for (int k = 0; k < 200; ++k) {
    const std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same_at_every_budget(src);
    if (::testing::Test::HasFailure()) return;
  }
}

// The fastest path moves from the engine to native code where the
// engine's count first runs out after a number of steps: after each count
// that every_loop.h tries as a budget, the whole run is the reference
// loop's, stale cells included.
TEST(Equivalence, TheSwitchToNativeCodeKeepsEveryRunTheSame) {
  for (const char* src : ARRIVING) {
    SCOPED_TRACE(src);
    expect_same_at_every_switch(src, 300000);
    if (::testing::Test::HasFailure()) return;
  }
  for (const auto& path : golden_sources_and_examples()) {
    SCOPED_TRACE(path.string());
    expect_same_at_every_switch(read_file(path), 300000);
    if (::testing::Test::HasFailure()) return;
  }
  Generator gen(20261231);
  for (int k = 0; k < 100; ++k) {
    const std::string src = gen.program();
    SCOPED_TRACE(src);
    expect_same_at_every_switch(src, 300000);
    if (::testing::Test::HasFailure()) return;
  }
}

// Code no compiler makes, whose procedure writes its own link cells: the
// ret then goes where they say, and native code that trusted the links
// its cal wrote would leave the frame elsewhere than the reference loop.
TEST(Equivalence, ARetGoesWhereTheLinkCellsSayAfterTheProgramWroteThem) {
  struct Case {
    const char* what;
    INSTRUCTION write;  // the procedure's store into its frame
  };
  const Case cases[] = {
      {"the dynamic link", {sto, 0, FRAME_DYNAMIC_LINK}},
      {"the return address", {sto, 0, FRAME_RETURN_ADDRESS}},
      {"the static link", {sto, 0, FRAME_STATIC_LINK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // main calls p, which writes 2 into the link, twice; main stores 7
    const std::vector<INSTRUCTION> code = {
        {jmp, 0, 6}, {jmp, 0, 2}, {ing, 0, 3}, {lit, 0, 2}, {c.write},   {ret, 0, 0}, {ing, 0, 5},
        {cal, 0, 2}, {lit, 0, 7}, {sto, 0, 3}, {cal, 0, 2}, {lit, 0, 8}, {sto, 0, 4}, {ret, 0, 0}};
    struct Ran {
      std::string console;
      std::vector<std::int16_t> stack;
      int status = 0;
    };
    auto run = [&](Engine path) {
      WiredRun wired;
      for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
      EXPECT_TRUE(path != Engine::native || native_code(wired.store));
      wired.vm.start();
      RunOptions opt;
      opt.engine = path;
      Ran r;
      try {
        execute(wired.vm, wired.store, wired.con, wired.rd, opt, 100000);
      } catch (const Stop& s) {
        r.status = s.status;
      }
      r.console = wired.console();
      r.stack.assign(wired.vm.s, wired.vm.s + STACK_SIZE);
      return r;
    };
    const Ran want = run(Engine::reference);
    for (Engine path : {Engine::fast, Engine::native}) {
      SCOPED_TRACE(path == Engine::fast ? "engine" : "native code");
      const Ran got = run(path);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.stack, want.stack);
    }
  }
}

}  // namespace
}  // namespace pl0

// The stack machine: 16-bit arithmetic, and a traced run of the recursive
// countdown whose code is written out below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/stop.h"
#include "interpreter/divide.h"
#include "interpreter/interpret.h"
#include "interpreter/word.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"

namespace pl0 {
namespace {

// Checks the 16-bit arithmetic helpers over edge values and whole ranges, and runs hand-written
// instruction arrays through execute. Machine tests copy such an array into the code store, where
// an index is a jump address, call start on the machine, then execute it and look at registers,
// stack cells or console text. The interrupt tests repeat one program on three engines, while the
// last test compares two runs with each other instead of with fixed numbers.
TEST(Word, WrapsModulo65536) {
  struct Case {
    int v;
    int want;
  };
  // The left sides are computed in plain int, so wrap sees the full value: 300 * 300 is 90000, and
  // 90000 - 65536 = 24464. Quotients are cut toward zero and a remainder takes the dividend's
  // sign.
  const Case cases[] = {
      {32767 + 1, -32768},   {-(-32768), -32768}, {2048 * 16, -32768}, {300 * 300, 24464},
      {-32768 / -1, -32768}, {-32768 - 1, 32767}, {65536 + 5, 5},      {-7 / 2, -3},
      {-7 % 2, -1},          {7 % -2, 1},         {-32768 % -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(wrap(c.v), c.want);
  }
}

// var n; procedure p; begin n := n - 1; if n # 0 then call p end;
// begin n := 2; call p end.
const INSTRUCTION countdown[] = {
    {jmp, 0, 13}, {jmp, 0, 2}, {ing, 0, 3}, {lod, 1, 3}, {lit, 0, 1},  {opr, 0, 3},
    {sto, 1, 3},  {lod, 1, 3}, {lit, 0, 0}, {opr, 0, 9}, {jpc, 0, 12}, {cal, 1, 2},
    {ret, 0, 0},  {ing, 0, 4}, {lit, 0, 2}, {sto, 0, 3}, {cal, 0, 2},  {ret, 0, 0},
};

// Loads countdown and starts the machine anew for each test. out is declared before run, which
// takes its address, and the members below run are only handles into it, so this order has to
// stay.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const INSTRUCTION& i : countdown) store->code[store->cx++] = i;
    vm->start();
  }
  // Executes at most n more instructions. Registers and stack stay in vm between calls, so
  // repeated calls carry on where the last one stopped.
  Halt steps(unsigned long n) { return execute(*vm, *store, con, *rd, {}, n); }

  StringSink out;
  WiredRun run{&out};
  Console& con = run.con;
  CODESTORE* store = &run.store;
  SOURCEREADER* rd = &run.rd;
  MACHINE* vm = &run.vm;
};

TEST_F(MachineTest, ThreeFramesAfterStep16) {
  ASSERT_EQ(steps(16), Halt::budget);
  EXPECT_EQ(vm->p, 3);
  EXPECT_EQ(vm->b, 8);
  EXPECT_EQ(vm->t, 10);
  // Cells 1 to 3 are the main frame's links and cell 4 is n, already down from 2 to 1. Each call
  // then adds three links: the base of the enclosing block, the caller's base and the return
  // address. The second call has 1, 5, 12: lod 1, 3 follows the 1 to reach cell 1 + 3 = 4.
  const int want[] = {0, 0, 0, 1, 1, 1, 17, 1, 5, 12};
  for (int cell = 1; cell <= 10; ++cell) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(vm->s[cell], want[cell - 1]);
  }
}

TEST_F(MachineTest, RegistersStepByStep) {
  // p, b, t after each of the 27 steps of the run.
  const int want[27][3] = {
      {13, 1, 0}, {14, 1, 4},  {15, 1, 5},  {16, 1, 4}, {2, 5, 4},  {3, 5, 7},  {4, 5, 8},
      {5, 5, 9},  {6, 5, 8},   {7, 5, 7},   {8, 5, 8},  {9, 5, 9},  {10, 5, 8}, {11, 5, 7},
      {2, 8, 7},  {3, 8, 10},  {4, 8, 11},  {5, 8, 12}, {6, 8, 11}, {7, 8, 10}, {8, 8, 11},
      {9, 8, 12}, {10, 8, 11}, {12, 8, 10}, {12, 5, 7}, {17, 1, 4}, {0, 0, 0},
  };
  for (int k = 0; k < 27; ++k) {
    SCOPED_TRACE(k + 1);
    Halt h = steps(1);
    // Only the last ret finishes the run: the main frame's return address is 0, and p = 0 ends it.
    EXPECT_EQ(h, k == 26 ? Halt::finished : Halt::budget);
    EXPECT_EQ(vm->p, want[k][0]);
    EXPECT_EQ(vm->b, want[k][1]);
    EXPECT_EQ(vm->t, want[k][2]);
  }
  con.flush();
  EXPECT_EQ(out.text, "2\n1\n0\n");
}

TEST_F(MachineTest, InterruptStopsAtAJumpOrCall) {
  for (Engine path : {Engine::reference, Engine::fast, Engine::native}) {
    SCOPED_TRACE(static_cast<int>(path));
    vm->start();
    // The signal is pending before the first instruction, and the expected status is 128 + 2 =
    // 130.
    volatile std::sig_atomic_t sig = 2;
    RunOptions opt;
    opt.interrupt = &sig;
    opt.engine = path;
    try {
      execute(*vm, *store, con, *rd, opt, 0);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 130);
    }
    EXPECT_EQ(vm->p, 1);  // the opening jump was fetched, not taken
  }
}

// A signal that comes while the program runs (here: when the first value
// is written, the console writing every value as a terminal would) stops
// it at the very next jmp or cal, on every path, with the stack, stale
// cells included, as the reference loop leaves it.
TEST(Interrupt, StopsAtTheNextJumpOrCall) {
  struct Signalling : Sink {
    volatile std::sig_atomic_t sig = 0;
    std::string text;
    int write(const char* data, std::size_t n) override {
      text.append(data, n);
      sig = 15;
      return 0;
    }
  };
  struct Case {
    const char* what;
    std::vector<INSTRUCTION> code;
    int p;  // p when the run stops: after the jump that saw the signal
  };
  const Case cases[] = {
      {"a cal after the store",
       {{jmp, 0, 3},
        {ing, 0, 3},
        {ret, 0, 0},
        {ing, 0, 4},
        {lit, 0, 1},
        {sto, 0, 3},
        {cal, 0, 1},
        {ret, 0, 0}},
       7},
      {"a loop's jmp back",
       {{jmp, 0, 1}, {ing, 0, 4}, {lit, 0, 1}, {sto, 0, 3}, {jmp, 0, 2}, {ret, 0, 0}},
       5},
      {"a loop's jmp back a test after the store, in code entered again after the write",
       {{jmp, 0, 1},
        {ing, 0, 4},
        {lit, 0, 1},
        {sto, 0, 3},
        {lod, 0, 3},
        {lit, 0, 1},
        {opr, 0, 2},
        {jpc, 0, 9},
        {jmp, 0, 2},
        {ret, 0, 0}},
       9},
  };
  for (const Case& c : cases) {
    std::vector<std::int16_t> reference_stack;
    for (Engine path : {Engine::reference, Engine::fast, Engine::native}) {
      SCOPED_TRACE(testing::Message() << c.what << ", path " << static_cast<int>(path));
      Signalling sink;
      WiredRun wired;
      Console con(sink, true, wired.pf);
      for (const INSTRUCTION& i : c.code) wired.store.code[wired.store.cx++] = i;
      wired.vm.start();
      RunOptions opt;
      opt.interrupt = &sink.sig;
      opt.engine = path;
      try {
        execute(wired.vm, wired.store, con, wired.rd, opt, 1000);  // a bound, should none stop
        ADD_FAILURE() << "no stop";
      } catch (const Stop& s) {
        EXPECT_EQ(s.status, 128 + 15);
      }
      EXPECT_EQ(wired.vm.p, c.p);
      const std::vector<std::int16_t> stack(wired.vm.s, wired.vm.s + STACK_SIZE);
      if (path == Engine::reference) reference_stack = stack;
      EXPECT_EQ(stack, reference_stack);
      con.flush();
      EXPECT_EQ(sink.text, "1\n");
    }
  }
}

}  // namespace
}  // namespace pl0

namespace pl0 {
namespace {

// The listings' fields, as "%*d" and "%.*s" write them.
TEST(ListingFields, WriteWhatPrintfWrites) {
  char got[64];
  char want[64];
  for (int width : {0, 3, 4, 5}) {
    for (int v : {-32768, -10000, -999, -1, 0, 7, 99, 100, 9999, 10000, 32767, 65535, -65536}) {
      int n = std::snprintf(want, sizeof want, "%*d", width, v);
      ASSERT_EQ(std::string(got, put_int(got, v, width)), std::string(want, n))
          << width << " " << v;
    }
  }
  for (const char* s : {"", "LIT", "?????", "toolongtext"}) {
    int n = std::snprintf(want, sizeof want, "%.5s", s);
    ASSERT_EQ(std::string(got, put_text(got, s, 5)), std::string(want, n)) << s;
  }
}

TEST(NumberWriter, WritesWhatPrintfWrites) {
  char buf[16];
  // v is an int because a 16-bit counter could not pass 32767 to end the loop.
  for (int v = -32768; v <= 32767; ++v) {
    char want[16];
    int n = std::snprintf(want, sizeof want, "%d\n", v);
    char* end = Console::put_value(buf, static_cast<std::int16_t>(v));
    ASSERT_EQ(std::string(buf, end), std::string(want, n)) << v;
  }
}

}  // namespace
}  // namespace pl0

namespace pl0 {
namespace {

TEST(Reciprocal, DividesEverySixteenBitValueExactly) {
  std::vector<int> divisors = {-32768, -32767, -2048, -1000, -7,   -3,   -2,   -1,
                               1,      2,      3,     5,     7,    10,   13,   100,
                               641,    977,    1000,  2047,  2048, 4096, 32767};
  for (int d = 1; d <= 300; ++d) divisors.push_back(d);
  for (int d : divisors) {
    // One reciprocal serves all 65536 dividends of a divisor. Zero is not in the list, as n / d
    // below would be undefined.
    std::int64_t m = reciprocal(d);
    for (int n = -32768; n <= 32767; ++n) {
      int q = divide(n, d, m);
      // The quotient is compared before wrapping, so -32768 / -1 has to give 32768 here; only wrap
      // turns it into -32768.
      ASSERT_EQ(q, n / d) << n << " / " << d;
      ASSERT_EQ(wrap(n - q * d), wrap(n % d)) << n << " % " << d;
    }
  }
  EXPECT_EQ(wrap(divide(-32768, -1, reciprocal(-1))), -32768);
}

// The engine and the reference loop on code no compiler makes: constant
// divisors that are negative, and -32768 divided by -1.
TEST(Engine, NegativeConstantDivisorsAsTheReferenceLoop) {
  struct Case {
    std::int16_t n, d;
  };
  const Case cases[] = {{-32768, -1}, {-32768, 1}, {32767, -1}, {-7, -2}, {7, -2},
                        {-7, 2},      {100, -7},   {-100, -7},  {5, 0},   {-32768, -32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " / " + std::to_string(c.d));
    // Offset 3 gets n / d; offset 4 gets n % d and then (n / d) % d. For 100 and -7 the stores are
    // -14, 2 and 0.
    const INSTRUCTION code[] = {{jmp, 0, 1},       {ing, 0, 5}, {lit, 0, c.n}, {lit, 0, c.d},
                                {opr, 0, opr_div}, {sto, 0, 3}, {lit, 0, c.n}, {lit, 0, c.d},
                                {opr, 0, opr_mod}, {sto, 0, 4}, {lod, 0, 3},   {lit, 0, c.d},
                                {opr, 0, opr_mod}, {sto, 0, 4}, {ret, 0, 0}};
    std::string got[2];
    for (int run = 0; run < 2; ++run) {
      StringSink out;
      WiredRun wired{&out};
      Console& con = wired.con;
      CODESTORE* store = &wired.store;
      SOURCEREADER* rd = &wired.rd;
      MACHINE* vm = &wired.vm;
      for (const INSTRUCTION& i : code) store->code[store->cx++] = i;
      vm->start();
      struct NoTrace : Tracer {
        void traced(unsigned long, int, const INSTRUCTION&, const MACHINE&, SOURCEPOS) override {}
      } trace;
      RunOptions opt;
      // The tracer is the only difference between the two runs; opt.engine keeps its default in
      // both.
      if (run == 1) opt.tracer = &trace;
      EXPECT_EQ(execute(*vm, *store, con, *rd, opt, 0), Halt::finished);
      con.flush();
      got[run] = out.text;
      // The main frame takes cells 1 to 5, so going up to 11 also compares what the operands left
      // above it.
      for (int cell = 1; cell < 12; ++cell) got[run] += " " + std::to_string(vm->s[cell]);
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

// Every path on code no compiler makes: lod of a cell of the expression's
// own stack, live or just above the top, whose write the native code may
// still hold back; then the stack and what was stored.
TEST(Engine, LoadsOfTheExpressionsOwnCellsAsTheReferenceLoop) {
  using Code = std::vector<INSTRUCTION>;
  const Code cases[] = {
      // 5 + 7, then the 7 above the top read back: 19
      {{jmp, 0, 1},
       {ing, 0, 4},
       {lit, 0, 5},
       {lit, 0, 7},
       {opr, 0, opr_add},
       {lod, 0, 5},
       {opr, 0, opr_add},
       {sto, 0, 3},
       {ret, 0, 0}},
      // the live 7 read back under it: 5 + 7 * 7
      {{jmp, 0, 1},
       {ing, 0, 4},
       {lit, 0, 5},
       {lit, 0, 7},
       {lod, 0, 5},
       {opr, 0, opr_mul},
       {opr, 0, opr_add},
       {sto, 0, 3},
       {ret, 0, 0}},
      // a variable's value under the top while a sto writes the variable:
      // the value it had is stored
      {{jmp, 0, 1},
       {ing, 0, 5},
       {lit, 0, 7},
       {sto, 0, 3},
       {lod, 0, 3},
       {lit, 0, 1},
       {sto, 0, 3},
       {sto, 0, 4},
       {ret, 0, 0}},
      // a cell two above the top, written by a negation and a product
      {{jmp, 0, 1},
       {ing, 0, 4},
       {lit, 0, 3},
       {lit, 0, 4},
       {lit, 0, 6},
       {opr, 0, opr_neg},
       {opr, 0, opr_mul},
       {opr, 0, opr_sub},
       {lod, 0, 6},
       {lod, 0, 5},
       {opr, 0, opr_add},
       {opr, 0, opr_add},
       {sto, 0, 3},
       {ret, 0, 0}},
  };
  for (const Code& code : cases) {
    SCOPED_TRACE(code.size());
    std::string got[3];
    const Engine paths[] = {Engine::reference, Engine::fast, Engine::native};
    for (int run = 0; run < 3; ++run) {
      StringSink out;
      WiredRun wired{&out};
      for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
      wired.vm.start();
      RunOptions opt;
      opt.engine = paths[run];
      EXPECT_EQ(execute(wired.vm, wired.store, wired.con, wired.rd, opt, 0), Halt::finished);
      wired.con.flush();
      got[run] = out.text;
      for (int cell = 1; cell < 12; ++cell) got[run] += " " + std::to_string(wired.vm.s[cell]);
    }
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[2], got[0]);
  }
}

// A relation's result materialised (stored, not tested by a jpc) while n
// registers hold cells whose writes wait, for every register the native
// code gives it, and each relation: the stack, stale cells included, and
// the console as the reference loop leaves them.
TEST(NativeCode, RelationsMaterialisedInEveryRegister) {
  for (int n = 1; n <= 10; ++n) {
    for (int rel = opr_eql; rel <= opr_leq; ++rel) {
      SCOPED_TRACE(testing::Message() << n << " cells held, relation " << rel);
      // x := 3; y := 0 rel x + (x + (... + x)), n loads of x
      std::vector<INSTRUCTION> code = {
          {jmp, 0, 1}, {ing, 0, 5}, {lit, 0, 3}, {sto, 0, 3}, {lit, 0, 0}};
      for (int k = 0; k < n; ++k) code.push_back({lod, 0, 3});
      for (int k = 1; k < n; ++k) code.push_back({opr, 0, opr_add});
      code.push_back({opr, 0, static_cast<std::int16_t>(rel)});
      code.push_back({sto, 0, 4});
      code.push_back({ret, 0, 0});
      std::string console[3];
      std::vector<std::int16_t> stack[3];
      int k = 0;
      for (Engine path : {Engine::reference, Engine::fast, Engine::native}) {
        WiredRun wired;
        for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
        if (path == Engine::native && !native_code(wired.store)) {
          GTEST_SKIP() << "no native code on this machine";
        }
        wired.vm.start();
        RunOptions opt;
        opt.engine = path;
        execute(wired.vm, wired.store, wired.con, wired.rd, opt, 0);
        console[k] = wired.console();
        stack[k].assign(wired.vm.s, wired.vm.s + 32);
        ++k;
      }
      EXPECT_EQ(console[1], console[0]);
      EXPECT_EQ(console[2], console[0]);
      EXPECT_EQ(stack[1], stack[0]);
      EXPECT_EQ(stack[2], stack[0]);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Native code is written, then made read and execute: while it runs (here:
// at every value it stores, which a console in line mode writes at once),
// no mapping of the process is writable and executable at once.
TEST(NativeCode, NoMappingWritableAndExecutableWhileItRuns) {
  struct LookingAtMaps : Sink {
    std::string text;
    int looks = 0;
    int code = 0;  // mappings of no file, read and execute: the native code's own
    std::string writable_and_executable;  // the lines of /proc/self/maps found so
    int write(const char* data, std::size_t n) override {
      text.append(data, n);
      std::ifstream maps("/proc/self/maps");
      if (!maps) return 0;
      ++looks;
      for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);  // start-end perms offset device inode [path]
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (perms.size() == 4 && perms[1] == 'w' && perms[2] == 'x') {
          writable_and_executable += line + "\n";
        }
        code += perms == "r-xp" && inode == "0" && path.empty();
      }
      return 0;
    }
  };
  // begin i := 0; while i < 3 do i := i + 1 end.
  const INSTRUCTION code[] = {{jmp, 0, 1}, {ing, 0, 4},  {lit, 0, 0},  {sto, 0, 3}, {lod, 0, 3},
                              {lit, 0, 3}, {opr, 0, 10}, {jpc, 0, 13}, {lod, 0, 3}, {lit, 0, 1},
                              {opr, 0, 2}, {sto, 0, 3},  {jmp, 0, 4},  {ret, 0, 0}};
  LookingAtMaps sink;
  WiredRun wired;
  Console con(sink, true, wired.pf);
  for (const INSTRUCTION& i : code) wired.store.code[wired.store.cx++] = i;
  if (!native_code(wired.store)) GTEST_SKIP() << "no native code on this machine";
  wired.vm.start();
  RunOptions opt;
  opt.engine = Engine::native;
  execute(wired.vm, wired.store, con, wired.rd, opt, 0);
  con.flush();
  EXPECT_EQ(sink.text, "0\n1\n2\n3\n");
  EXPECT_EQ(sink.looks, 4);
  EXPECT_GE(sink.code, sink.looks);
  EXPECT_EQ(sink.writable_and_executable, "");
}

}  // namespace
}  // namespace pl0

// The WebAssembly module made of a program's code (interpreter/wasm.cpp),
// checked natively for its structure, as a host's validation would check
// it: the sections, the memory it imports (shared or not), the one export,
// and in each function every instruction's immediates, every branch to a
// block that is open, every local declared, and the operand stack's
// height at each instruction, at the end of each block and of each
// function. Over every golden source, every example and many generated
// programs. That the module runs as the reference loop runs is checked
// under node (web/test/made_code.test.mjs).
#include "interpreter/wasm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/generator.h"
#include "tests/unit/every_loop.h"

namespace pl0 {
namespace {

// Reads a module's bytes; fails the test (and stops reading) at the first
// thing a host would refuse.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}

  bool ok() const { return ok_; }
  bool done() const { return at_ == b_.size(); }
  std::size_t at() const { return at_; }
  std::uint8_t byte() {
    if (at_ >= b_.size()) return fail("past the end"), 0;
    return b_[at_++];
  }
  std::uint32_t u() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 35 && ok_; shift += 7) {
      const std::uint8_t c = byte();
      v |= static_cast<std::uint32_t>(c & 0x7f) << shift;
      if ((c & 0x80) == 0) return v;
    }
    return fail("a long number"), 0;
  }
  void s() {
    while (ok_ && (byte() & 0x80) != 0) {
    }
  }
  std::string name() {
    const std::uint32_t n = u();
    std::string out;
    for (std::uint32_t k = 0; k < n && ok_; ++k) out += static_cast<char>(byte());
    return out;
  }
  bool fail(const std::string& why) {
    if (ok_) ADD_FAILURE() << why << " at byte " << at_;
    ok_ = false;
    return false;
  }

 private:
  const std::vector<std::uint8_t>& b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// One function body of params parameters and one i32 result, up to end.
void check_body(Reader& r, std::size_t end, std::uint32_t params) {
  std::uint32_t locals = params;
  for (std::uint32_t groups = r.u(), g = 0; g < groups && r.ok(); ++g) {
    locals += r.u();
    if (r.byte() != 0x7f) r.fail("a local not i32");
  }
  struct Open {
    int height;
    bool reachable;
  };
  std::vector<Open> open = {{0, true}};  // the function's own block
  int height = 0;
  bool reachable = true;
  // Pops n operands and pushes m, where the code can be reached.
  auto effect = [&](int n, int m) {
    if (reachable && height - n < open.back().height) r.fail("an operand missing");
    height += m - n;
  };
  auto branch = [&](std::uint32_t depth) {
    if (depth >= open.size()) r.fail("a branch out of every block");
  };
  auto nowhere = [&] {  // after an unconditional branch
    reachable = false;
    height = open.back().height;
  };
  while (r.ok() && r.at() < end) {
    const std::uint8_t op = r.byte();
    switch (op) {
      case 0x02:  // block
      case 0x03:  // loop
      case 0x04:  // if
        if (r.byte() != 0x40) r.fail("a block with a type");
        if (op == 0x04) effect(1, 0);
        open.push_back({height, reachable});
        break;
      case 0x0b: {  // end
        if (reachable && height != open.back().height + (open.size() == 1 ? 1 : 0))
          r.fail("a block ending with operands left");
        height = open.back().height;
        reachable = open.back().reachable;
        open.pop_back();
        if (open.empty()) {
          if (r.at() != end) r.fail("code after the function's end");
          return;
        }
        break;
      }
      case 0x0c:  // br
        branch(r.u());
        nowhere();
        break;
      case 0x0d:  // br_if
        effect(1, 0);
        branch(r.u());
        break;
      case 0x0e: {  // br_table
        effect(1, 0);
        for (std::uint32_t n = r.u() + 1; n > 0 && r.ok(); --n) branch(r.u());
        nowhere();
        break;
      }
      case 0x0f:  // return, with the result
        effect(1, 0);
        nowhere();
        break;
      case 0x10:  // call: put, of two operands
        if (r.u() != 1) r.fail("a call of another function");
        effect(2, 1);
        break;
      case 0x20:  // local.get
      case 0x21:  // local.set
      case 0x22:  // local.tee
        if (r.u() >= locals) r.fail("a local not declared");
        effect(op == 0x20 ? 0 : 1, op == 0x21 ? 0 : 1);
        break;
      case 0x28:  // i32.load
      case 0x2e:  // i32.load16_s
      case 0x2f:  // i32.load16_u
        r.u();
        r.u();
        effect(1, 1);
        break;
      case 0x36:  // i32.store
      case 0x3a:  // i32.store8
      case 0x3b:  // i32.store16
        r.u();
        r.u();
        effect(2, 0);
        break;
      case 0x41:  // i32.const
        r.s();
        effect(0, 1);
        break;
      case 0x45:  // i32.eqz
      case 0xc1:  // i32.extend16_s
        effect(1, 1);
        break;
      default:
        if ((op >= 0x46 && op <= 0x4f) || (op >= 0x6a && op <= 0x76)) {  // relations, arithmetic
          effect(2, 1);
        } else {
          r.fail("an opcode the module never writes: " + std::to_string(op));
        }
    }
  }
  r.fail("a function without its end");
}

// The whole module of code, its memory import shared or not.
void check_module(const std::vector<INSTRUCTION>& code, bool shared) {
  const WASM_PLAN plan = wasm_plan(code);
  ASSERT_TRUE(plan.ok);
  const std::vector<std::uint8_t> bytes = wasm_module(code, plan, shared);
  Reader r(bytes);
  for (std::uint8_t want : {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00}) {
    if (r.byte() != want) r.fail("not a module of version 1");
  }
  std::vector<int> sections;
  while (r.ok() && !r.done()) {
    const int id = r.byte();
    const std::uint32_t size = r.u();
    const std::size_t end = r.at() + size;
    sections.push_back(id);
    if (id == 2) {  // the memory
      EXPECT_EQ(r.u(), 1u);
      EXPECT_EQ(r.name(), "env");
      EXPECT_EQ(r.name(), "memory");
      EXPECT_EQ(r.byte(), 0x02);
      const std::uint8_t flags = r.byte();
      EXPECT_EQ(flags, shared ? 0x03 : 0x00);
      r.u();
      if (flags & 1) {
        EXPECT_EQ(r.u(), 65536u);  // its maximum: any
      }
    } else if (id == 7) {  // the export
      EXPECT_EQ(r.u(), 1u);
      EXPECT_EQ(r.name(), "run");
      EXPECT_EQ(r.byte(), 0x00);
      EXPECT_EQ(r.u(), 0u);
    } else if (id == 10) {  // run(context), then put(value, at)
      EXPECT_EQ(r.u(), 2u);
      for (std::uint32_t params : {1u, 2u}) {
        const std::uint32_t n = r.u();
        check_body(r, r.at() + n, params);
      }
    } else {
      while (r.ok() && r.at() < end) r.byte();
    }
    if (r.at() != end) r.fail("a section of another size than it says");
  }
  EXPECT_EQ(sections, (std::vector<int>{1, 2, 3, 7, 10}));
}

std::vector<INSTRUCTION> code_of(const std::string& src) {
  return run_for(src, Engine::reference, 1).code;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WasmModule, EveryProgramWithAShapeGivesAModuleAHostTakes) {
  const std::filesystem::path root = PL0_SOURCE_DIR;
  std::vector<std::string> sources;
  for (const auto& dir : std::filesystem::directory_iterator(root / "tests/golden")) {
    if (!std::filesystem::is_directory(dir.path() / "files")) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir.path() / "files"))
      if (f.path().extension() == ".pl0") sources.push_back(read_file(f.path()));
  }
  for (const auto& f : std::filesystem::directory_iterator(root / "examples"))
    if (f.path().extension() == ".pl0") sources.push_back(read_file(f.path()));
  Generator gen(20261231, 300, 2000);
  for (int k = 0; k < 500; ++k) sources.push_back(gen.program());
  int made = 0;
  for (const std::string& src : sources) {
    const std::vector<INSTRUCTION> code = code_of(src);
    if (code.empty() || !wasm_plan(code).ok) continue;
    SCOPED_TRACE(src);
    ++made;
    for (bool shared : {false, true}) check_module(code, shared);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(made, 300);
}

// Where the module may be entered: every index the shape has control
// arrive at, and the index after each sto, where the loop around goes on
// after a full buffer. After error 31 it goes on to the segment's end on
// the reference loop, so that an expression's divisions do not cut it.
TEST(WasmModule, EnteredAfterEachStoreNotAfterADivision) {
  const std::vector<INSTRUCTION> code =
      code_of("var x, y;\nbegin x := 7; y := x / 2; y := x / y; y := x % 0 end.\n");
  const WASM_PLAN plan = wasm_plan(code);
  ASSERT_TRUE(plan.ok);
  std::vector<int> entries;
  for (std::size_t k = 0; k < code.size(); ++k)
    if (plan.entry[k]) entries.push_back(static_cast<int>(k));
  // 0 jmp, 1 int, 2 lit 7, 3 sto x, 4 lod x, 5 lit 2, 6 opr /, 7 sto y,
  // 8 lod x, 9 lod y, 10 opr /, 11 sto y, 12 lod x, 13 lit 0, 14 opr %,
  // 15 sto y, 16 ret
  EXPECT_EQ(entries, (std::vector<int>{0, 1, 4, 8, 12, 16}));
}

}  // namespace
}  // namespace pl0

// The engine's translation: short code sequences and the OPs they become,
// fused and unfused.
#include "interpreter/translate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "interpreter/divide.h"
#include "interpreter/loops.h"

namespace pl0 {

// Failures show the op by name, with every field.
void PrintTo(const OP& o, std::ostream* os) {
  *os << (o.code < CODE_COUNT ? op_name[o.code] : "?") << " l=" << o.l << " a=" << o.a
      << " l2=" << o.l2 << " a2=" << o.a2 << " c=" << o.c << " to=" << o.to
      << " return_to=" << o.return_to << " top_limit=" << o.top_limit << " straight=" << o.straight
      << " m=" << o.m;
}

namespace {

using Code = std::vector<INSTRUCTION>;

constexpr FCT bad_f(int f) { return static_cast<FCT>(f); }

struct Case {
  const char* what;
  Code code;  // translated at index 0
  OP want;
};

void expect_ops(std::span<const Case> cases, int depth) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(translate(c.code, 0, depth), c.want);
  }
}

// Each instruction alone, with nothing after it to fuse with.
TEST(Translate, EveryFctAlone) {
  const Case cases[] = {
      {"lit", {{lit, 0, -7}}, {.code = LIT, .a = -7}},
      {"opr 0", {{opr, 0, 0}}, {.code = NOP}},
      {"lod, this frame", {{lod, 0, 3}}, {.code = LOD0, .a = 3}},
      {"lod, a frame out", {{lod, 1, 3}}, {.code = LOD, .l = 1, .a = 3}},
      {"sto, this frame", {{sto, 0, 4}}, {.code = STO0, .a = 4}},
      {"sto, two frames out", {{sto, 2, 4}}, {.code = STO, .l = 2, .a = 4}},
      {"cal", {{cal, 1, 9}}, {.code = CAL, .l = 1, .a = 9, .to = 9, .return_to = 1}},
      {"ret", {{ret, 0, 0}}, {.code = RET}},
      {"jmp", {{jmp, 0, 12}}, {.code = JMP, .a = 12, .to = 12}},
      {"jmp 0 ends the run", {{jmp, 0, 0}}, {.code = JMP, .to = END_INDEX}},
      {"jmp past the code", {{jmp, 0, CODE_SIZE}}, {.code = JMP, .a = CODE_SIZE, .to = END_INDEX}},
      {"jmp below 0", {{jmp, 0, -3}}, {.code = JMP, .a = -3, .to = END_INDEX}},
      {"jpc", {{jpc, 0, 200}}, {.code = JPC, .a = 200, .to = 200}},
      {"f 9 does nothing", {{bad_f(9), 1, 2}}, {.code = NOP, .l = 1, .a = 2}},
      {"f -1 does nothing", {{bad_f(-1), 0, 5}}, {.code = NOP, .a = 5}},
  };
  expect_ops(cases, 0);
}

// An ing fits on a top as high as leaves room for its frame and the
// deepest expression; a frame no stack could hold fits on none.
TEST(Translate, IngTopLimit) {
  struct Limit {
    std::int16_t cells;
    int depth;
    int want;
  };
  const Limit limits[] = {
      {3, 0, TOP - 3},
      {4, 2, TOP - 6},
      {-32768, 0, INT16_MAX},
      {32767, 32767, INT16_MIN},
  };
  for (const Limit& c : limits) {
    SCOPED_TRACE(testing::Message() << "ing " << c.cells << ", depth " << c.depth);
    const INSTRUCTION code[] = {{ing, 0, c.cells}};
    EXPECT_EQ(translate(code, 0, c.depth),
              (OP{.code = ING, .a = c.cells, .top_limit = static_cast<std::int16_t>(c.want)}));
  }
}

// Every number in opr's a field; those the table does not have do nothing.
TEST(Translate, EveryOprAlone) {
  struct Opr {
    std::int16_t a;
    CODE want;
  };
  const Opr oprs[] = {
      {0, NOP},  {1, NEG},   {2, ADD},     {3, SUB},  {4, MUL},   {5, DIV},      {6, MOD},
      {7, ODD},  {8, EQL},   {9, NEQ},     {10, LSS}, {11, GEQ},  {12, GTR},     {13, LEQ},
      {14, NOP}, {100, NOP}, {32767, NOP}, {-1, NOP}, {-13, NOP}, {-32768, NOP},
  };
  for (const Opr& c : oprs) {
    SCOPED_TRACE(c.a);
    const INSTRUCTION code[] = {{opr, 0, c.a}};
    EXPECT_EQ(translate(code, 0, 0), (OP{.code = c.want, .a = c.a}));
  }
}

// Each shape of fused sequence once, with every field it fills.
TEST(Translate, FusedShapes) {
  const Case cases[] = {
      {"C; opr", {{lit, 0, 5}, {opr, 0, opr_add}}, {.code = ADDC, .a = 5, .c = 5}},
      {"C; opr div",
       {{lit, 0, 7}, {opr, 0, opr_div}},
       {.code = DIVC, .a = 7, .c = 7, .m = reciprocal(7)}},
      {"V; opr", {{lod, 1, 4}, {opr, 0, opr_sub}}, {.code = SUBV, .l = 1, .a = 4}},
      {"V; C; opr",
       {{lod, 0, 3}, {lit, 0, -2}, {opr, 0, opr_mul}},
       {.code = VMULC, .a = 3, .c = -2}},
      {"V; C; opr mod",
       {{lod, 2, 3}, {lit, 0, 10}, {opr, 0, opr_mod}},
       {.code = VMODC, .l = 2, .a = 3, .c = 10, .m = reciprocal(10)}},
      {"V; V; opr",
       {{lod, 0, 3}, {lod, 2, 5}, {opr, 0, opr_div}},
       {.code = VDIVV, .a = 3, .l2 = 2, .a2 = 5}},
      {"opr; jpc", {{opr, 0, opr_lss}, {jpc, 0, 7}}, {.code = JLSS, .a = opr_lss, .to = 7}},
      {"C; opr; jpc",
       {{lit, 0, 1}, {opr, 0, opr_eql}, {jpc, 0, 0}},
       {.code = JEQLC, .a = 1, .c = 1, .to = END_INDEX}},
      {"V; opr; jpc",
       {{lod, 0, 3}, {opr, 0, opr_gtr}, {jpc, 0, 9}},
       {.code = JGTRV, .a = 3, .to = 9}},
      {"V; C; opr; jpc",
       {{lod, 1, 3}, {lit, 0, 0}, {opr, 0, opr_neq}, {jpc, 0, 4}},
       {.code = TNEQ, .l = 1, .a = 3, .c = 0, .to = 4}},
      {"C; sto", {{lit, 0, -1}, {sto, 1, 4}}, {.code = SETC, .a = -1, .l2 = 1, .a2 = 4, .c = -1}},
      {"V; sto", {{lod, 0, 3}, {sto, 0, 4}}, {.code = COPY, .a = 3, .a2 = 4}},
      {"V; C; opr add; sto",
       {{lod, 0, 3}, {lit, 0, 1}, {opr, 0, opr_add}, {sto, 1, 3}},
       {.code = STEPADD, .a = 3, .l2 = 1, .a2 = 3, .c = 1}},
      {"V; C; opr sub; sto",
       {{lod, 1, 5}, {lit, 0, 2}, {opr, 0, opr_sub}, {sto, 0, 3}},
       {.code = STEPSUB, .l = 1, .a = 5, .a2 = 3, .c = 2}},
  };
  expect_ops(cases, 0);
}

// Sequences that look like a fused shape and are not one: the first
// instruction stays alone.
TEST(Translate, NearMisses) {
  const Case cases[] = {
      {"C; opr div by 0", {{lit, 0, 0}, {opr, 0, opr_div}}, {.code = LIT}},
      {"C; opr div by a negative constant",
       {{lit, 0, -7}, {opr, 0, opr_div}},
       {.code = LIT, .a = -7}},
      {"V; negative constant; opr mod",
       {{lod, 0, 3}, {lit, 0, -2}, {opr, 0, opr_mod}},
       {.code = LOD0, .a = 3}},
      {"V; 0; opr mod", {{lod, 0, 3}, {lit, 0, 0}, {opr, 0, opr_mod}}, {.code = LOD0, .a = 3}},
      {"C; unknown opr", {{lit, 0, 5}, {opr, 0, 14}}, {.code = LIT, .a = 5}},
      {"V; negative opr", {{lod, 0, 3}, {opr, 0, -2}}, {.code = LOD0, .a = 3}},
      {"unknown opr; jpc", {{opr, 0, 20}, {jpc, 0, 4}}, {.code = NOP, .a = 20, .to = 0}},
      {"opr neg; jpc", {{opr, 0, opr_neg}, {jpc, 0, 4}}, {.code = NEG, .a = opr_neg}},
      {"V; C; relation, no jpc",
       {{lod, 0, 3}, {lit, 0, 1}, {opr, 0, opr_geq}},
       {.code = LOD0, .a = 3}},
      {"V; C; opr mul; sto",
       {{lod, 0, 3}, {lit, 0, 2}, {opr, 0, opr_mul}, {sto, 0, 3}},
       {.code = VMULC, .a = 3, .c = 2}},
      {"V; C; opr odd", {{lod, 0, 3}, {lit, 0, 2}, {opr, 0, opr_odd}}, {.code = LOD0, .a = 3}},
      {"V; V; relation, no jpc",
       {{lod, 0, 3}, {lod, 0, 4}, {opr, 0, opr_eql}},
       {.code = LOD0, .a = 3}},
      {"V; lit; lit", {{lod, 0, 3}, {lit, 0, 1}, {lit, 0, 2}}, {.code = LOD0, .a = 3}},
      {"C; lit", {{lit, 0, 1}, {lit, 0, 2}}, {.code = LIT, .a = 1}},
      {"V; jpc", {{lod, 0, 3}, {jpc, 0, 4}}, {.code = LOD0, .a = 3}},
      {"jpc; jpc", {{jpc, 0, 2}, {jpc, 0, 4}}, {.code = JPC, .a = 2, .to = 2}},
  };
  expect_ops(cases, 0);
}

// The end of the code cuts a sequence short.
TEST(Translate, LooksNoFurtherThanTheCode) {
  const INSTRUCTION code[] = {{lod, 0, 3}, {lit, 0, 1}, {opr, 0, opr_eql}, {jpc, 0, 9}};
  EXPECT_EQ(translate(code, 0, 0).code, TEQL);
  EXPECT_EQ(translate(std::span(code).first(3), 0, 0), (OP{.code = LOD0, .a = 3}));
  EXPECT_EQ(translate(std::span(code).first(1), 0, 0), (OP{.code = LOD0, .a = 3}));
}

// Every index of a sequence gets an OP of its own, so a jump into the
// middle runs the rest of it.
TEST(Translate, EveryIndexOfASequence) {
  // i := i + 1, with i in the frame one level out
  const INSTRUCTION code[] = {{lod, 1, 3}, {lit, 0, 1}, {opr, 0, opr_add}, {sto, 1, 3}};
  const OP want[] = {
      {.code = STEPADD, .l = 1, .a = 3, .l2 = 1, .a2 = 3, .c = 1},
      {.code = ADDC, .a = 1, .c = 1},
      {.code = ADD, .a = opr_add},
      {.code = STO, .l = 1, .a = 3},
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(translate(code, k, 0), want[k]);
  }
}

// The op each operation of opr ends in, in each shape of sequence, by name:
// only + - * / % take the arithmetic shapes, only the relations the shapes
// ending in jpc.
TEST(Translate, OpsOfEachOperation) {
  struct Row {
    std::int16_t a;
    const char* want[4];
  };
  // C; opr, V; opr, V; C; opr, V; V; opr
  auto arithmetic = [](std::int16_t a) {
    return std::vector<Code>{{{lit, 0, 3}, {opr, 0, a}},
                             {{lod, 0, 3}, {opr, 0, a}},
                             {{lod, 0, 3}, {lit, 0, 3}, {opr, 0, a}},
                             {{lod, 0, 3}, {lod, 0, 4}, {opr, 0, a}}};
  };
  const Row arithmetic_rows[] = {
      {opr_none, {"LIT", "LOD0", "LOD0", "LOD0"}},   {opr_neg, {"LIT", "LOD0", "LOD0", "LOD0"}},
      {opr_add, {"ADDC", "ADDV", "VADDC", "VADDV"}}, {opr_sub, {"SUBC", "SUBV", "VSUBC", "VSUBV"}},
      {opr_mul, {"MULC", "MULV", "VMULC", "VMULV"}}, {opr_div, {"DIVC", "DIVV", "VDIVC", "VDIVV"}},
      {opr_mod, {"MODC", "MODV", "VMODC", "VMODV"}}, {opr_odd, {"LIT", "LOD0", "LOD0", "LOD0"}},
      {opr_eql, {"LIT", "LOD0", "LOD0", "LOD0"}},    {opr_leq, {"LIT", "LOD0", "LOD0", "LOD0"}},
      {14, {"LIT", "LOD0", "LOD0", "LOD0"}},
  };
  // opr; jpc, C; opr; jpc, V; opr; jpc, V; C; opr; jpc
  auto relation = [](std::int16_t a) {
    return std::vector<Code>{{{opr, 0, a}, {jpc, 0, 9}},
                             {{lit, 0, 3}, {opr, 0, a}, {jpc, 0, 9}},
                             {{lod, 0, 3}, {opr, 0, a}, {jpc, 0, 9}},
                             {{lod, 0, 3}, {lit, 0, 3}, {opr, 0, a}, {jpc, 0, 9}}};
  };
  const Row relation_rows[] = {
      {opr_eql, {"JEQL", "JEQLC", "JEQLV", "TEQL"}}, {opr_neq, {"JNEQ", "JNEQC", "JNEQV", "TNEQ"}},
      {opr_lss, {"JLSS", "JLSSC", "JLSSV", "TLSS"}}, {opr_geq, {"JGEQ", "JGEQC", "JGEQV", "TGEQ"}},
      {opr_gtr, {"JGTR", "JGTRC", "JGTRV", "TGTR"}}, {opr_leq, {"JLEQ", "JLEQC", "JLEQV", "TLEQ"}},
      {opr_none, {"NOP", "LIT", "LOD0", "LOD0"}},    {opr_odd, {"ODD", "LIT", "LOD0", "LOD0"}},
      {opr_add, {"ADD", "ADDC", "ADDV", "VADDC"}},   {-1, {"NOP", "LIT", "LOD0", "LOD0"}},
  };
  auto check = [](const char* shapes, auto codes_of, std::span<const Row> rows) {
    for (const Row& r : rows) {
      const std::vector<Code> codes = codes_of(r.a);
      for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << shapes << " shape " << s << ", opr " << r.a);
        EXPECT_EQ(std::string(op_name[translate(codes[s], 0, 0).code]), r.want[s]);
      }
    }
  };
  check("arithmetic", arithmetic, arithmetic_rows);
  check("relation", relation, relation_rows);
}

// What a known level makes of a variable (SHAPE::level): the main
// program's frame at its cell, from any depth of procedure; every other
// frame as before.
TEST(Translate, KnownLevels) {
  struct LevelCase {
    const char* what;
    Code code;
    int level;
    OP want;
  };
  const LevelCase cases[] = {
      {"lod of the main program, one out", {{lod, 1, 3}}, 1, {.code = LODG, .l = GLOBAL, .a = 4}},
      {"sto of the main program, two out", {{sto, 2, 5}}, 2, {.code = STOG, .l = GLOBAL, .a = 6}},
      {"lod one out of level 2", {{lod, 1, 3}}, 2, {.code = LOD, .l = 1, .a = 3}},
      {"lod in the main program", {{lod, 0, 3}}, 0, {.code = LOD0, .a = 3}},
      {"lod, level unknown", {{lod, 1, 3}}, -1, {.code = LOD, .l = 1, .a = 3}},
      {"both variables of a fused op",
       {{lod, 1, 3}, {lod, 0, 4}, {opr, 0, opr_add}},
       1,
       {.code = VADDV, .l = GLOBAL, .a = 4, .l2 = 0, .a2 = 4}},
      {"i := i + 1 on the main program's i",
       {{lod, 2, 3}, {lit, 0, 1}, {opr, 0, opr_add}, {sto, 2, 3}},
       2,
       {.code = STEPADD, .l = GLOBAL, .a = 4, .l2 = GLOBAL, .a2 = 4, .c = 1}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(translate(c.code, 0, 0, c.level), c.want);
  }
}

}  // namespace
}  // namespace pl0

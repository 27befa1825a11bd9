// compiler/code.h: owns the code store. gen appends one instruction, the
// parser fixes forward jumps in place, listcode prints a finished block.
#pragma once
#include <cstdint>

#include "base/console.h"
#include "base/limits.h"
#include "driver/reader.h"

namespace pl0 {

// ORDER: mnemonic[] follows the values.
enum FCT : std::int16_t { lit, opr, lod, sto, cal, ret, ing, jmp, jpc };
inline constexpr const char* mnemonic[9] = {"LIT  ", "OPR  ", "LOD  ", "STO  ", "CAL  ",
                                            "RET  ", "INT  ", "JMP  ", "JMC  "};

// The sub-operations of opr, in its a field. ORDER: the numbers are part of
// the code format (every listing shows them); the parser emits them and
// both loops of the machine decode them by these names only.
enum OPR : std::int16_t {
  opr_none = 0,  // and every value above 13: does nothing
  opr_neg = 1,   // s[t] = -s[t]
  opr_add = 2,   // the two-operand ones lower t and leave the result in s[t]
  opr_sub = 3,
  opr_mul = 4,
  opr_div = 5,  // right operand 0: error 31, the left operand stays
  opr_mod = 6,  // likewise
  opr_odd = 7,  // s[t] = s[t] % 2
  opr_eql = 8,
  opr_neq = 9,
  opr_lss = 10,
  opr_geq = 11,
  opr_gtr = 12,
  opr_leq = 13,
};

struct INSTRUCTION {
  FCT f;
  std::int16_t l;  // level difference of lod, sto and cal
  std::int16_t a;
};

struct CODESTORE {
  explicit CODESTORE(Console& con) : con(con) {}
  Console& con;
  INSTRUCTION code[CODE_SIZE] = {};  // indices 0..200
  std::int16_t cx = 0;               // next free index
  std::int16_t cx0 = 0;              // the ing of the block compiled last
  // ORDER: where[k] is the place in the source that code[k] comes from,
  // for messages about the run.
  SOURCEPOS where[CODE_SIZE] = {};

  void gen(FCT x, std::int16_t y, std::int16_t z);
  void listcode();
};

}  // namespace pl0

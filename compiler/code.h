// compiler/code.h: owns the code store. gen appends one instruction, the
// parser fixes forward jumps in place, listcode prints a finished block.
#pragma once
#include <cstdint>

#include "driver/console.h"
#include "driver/limits.h"

namespace pl0 {

// ORDER: mnemonic[] follows the values.
enum FCT : std::int16_t { lit, opr, lod, sto, cal, ret, ing, jmp, jpc };
inline constexpr const char* mnemonic[9] = {"LIT  ", "OPR  ", "LOD  ", "STO  ", "CAL  ",
                                            "RET  ", "INT  ", "JMP  ", "JMC  "};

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

  void gen(FCT x, std::int16_t y, std::int16_t z);
  void listcode();
};

}  // namespace pl0

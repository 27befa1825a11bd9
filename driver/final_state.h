// driver/final_state.h: what a run leaves behind for pl0run --final and
// for grading: the main program's variables and the values they hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/table.h"
#include "interpreter/interpret.h"

namespace pl0 {

struct FINALVALUE {
  std::string name;  // as the table holds it: at most ALFA_LEN characters
  std::int16_t value;
};

// The main program's variables in the order of their declaration, each
// with the value of its cell in the main frame (s[MAIN_BASE + adr]). They
// are the variable entries among 1..txmain; entries above txmain belong to
// procedure blocks, whatever they hold. A name declared twice is listed
// twice, the later entry being the one the program uses.
std::vector<FINALVALUE> final_state(const IDTABLE& tab, const MACHINE& vm);

// One "name = value" line per variable, as pl0run --final prints them.
std::string final_lines(const std::vector<FINALVALUE>& values);

}  // namespace pl0

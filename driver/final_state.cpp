/*
 * Picks the main program's variables out of the symbol table, reads each one's cell from the
 * machine's stack and renders the pairs as text.
 */
#include "driver/final_state.h"

namespace pl0 {

std::vector<FINALVALUE> final_state(const IDTABLE& tab, const MACHINE& vm) {
  std::vector<FINALVALUE> values;
  for (int i = 1; i <= tab.txmain; ++i) {
    const TABENTRY& e = tab.TABLE[i];
    if (e.kind != variable) continue;
    int cell = MAIN_BASE + e.vp.adr;
    // Checked before vm.s is indexed: an entry whose cell falls outside 0..STACK_SIZE-1 is left
    // out.
    if (cell < 0 || cell >= STACK_SIZE) continue;  // no main variable lies outside
    values.push_back(FINALVALUE{e.name.text, vm.s[cell]});
  }
  return values;
}

std::string final_lines(const std::vector<FINALVALUE>& values) {
  std::string text;
  for (const FINALVALUE& v : values) {
    text += v.name;
    text += " = ";
    text += std::to_string(v.value);
    text += '\n';
  }
  return text;
}

}  // namespace pl0

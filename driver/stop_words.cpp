#include "driver/stop_words.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "base/place.h"
#include "driver/run.h"

namespace pl0 {

namespace {

// The procedure that the call at code index k calls, as the call spells
// it; failing that, as its declaration does.
std::string procedure_name(const RUNSTATE& st, int k) {
  SOURCEPOS at = st.store.where[k];
  std::string_view text = st.rd.text_of(at.line);
  for (std::size_t begin = 0; at.column > 0 && begin < text.size(); ++begin) {
    if (display_column(text.data(), static_cast<int>(begin)) != at.column) continue;
    std::size_t end = begin;
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= '0' && text[end] <= '9'))) {
      ++end;
    }
    if (end > begin) return "'" + std::string(text.substr(begin, end - begin)) + "'";
    break;
  }
  int adr = st.store.code[k].a;
  for (int i = 1; i < TABLE_SIZE; ++i) {
    const TABENTRY& e = st.tab.TABLE[i];
    if (e.kind == procedure && e.vp.adr == adr && !st.tab.note[i].spelled.empty()) {
      return "'" + st.tab.note[i].spelled + "'";
    }
  }
  return "a procedure";
}

// The most procedures a chain names before it leaves some out.
constexpr std::size_t CHAIN_SHOWN = 8;

// The words of a stack overflow, with the call that ran out of room in at.
std::string overflow_words(const RUNSTATE& st, SOURCEPOS& at) {
  const MACHINE& vm = st.vm;
  const CODESTORE& store = st.store;
  // The calls still open, innermost first: the one that failed, when the
  // failing instruction is a call, then the return address of each frame
  // less one, down the dynamic links.
  std::vector<int> calls;
  int failed = vm.p - 1;
  if (failed >= 0 && failed < store.cx && store.code[failed].f == cal) calls.push_back(failed);
  int b = vm.b;
  while (b > MAIN_BASE && b + 2 < STACK_SIZE &&
         calls.size() < static_cast<std::size_t>(STACK_SIZE)) {
    int k = vm.s[b + 2] - 1;
    if (k < 0 || k >= store.cx || store.code[k].f != cal) break;
    calls.push_back(k);
    int dynamic = vm.s[b + 1];
    if (dynamic >= b) break;  // the links only go down
    b = dynamic;
  }
  std::string room = "the machine has room for " + std::to_string(STACK_SIZE) + " cells";
  if (calls.empty()) return "stack overflow: " + room;
  at = store.where[calls.front()];
  // From the outermost call in.
  std::vector<std::string> names;
  bool one = true;
  for (auto k = calls.rbegin(); k != calls.rend(); ++k) {
    names.push_back(procedure_name(st, *k));
    one = one && names.back() == names.front();
  }
  std::size_t depth = names.size();
  if (one) {
    int target = store.code[calls.front()].a;
    std::string per_call;
    if (target >= 0 && target < store.cx && store.code[target].f == ing) {
      per_call = ", " + std::to_string(store.code[target].a) + " per call";
    }
    return "stack overflow: " + names.front() + " called itself " + std::to_string(depth - 1) +
           (depth - 1 == 1 ? " time; " : " times; ") + room + per_call;
  }
  std::string chain;
  for (std::size_t k = 0; k < depth; ++k) {
    if (depth > CHAIN_SHOWN && k == CHAIN_SHOWN - 2) {
      chain += " -> ...";
      k = depth - 1;
    }
    if (!chain.empty()) chain += " -> ";
    chain += names[k];
  }
  return "stack overflow: the calls went " + std::to_string(depth) + " procedures deep (" + chain +
         "); " + room;
}

}  // namespace

REPORT stop_report(const RUNSTATE& st, SOURCEPOS at, const char* message, bool overflow,
                   bool at_symbol) {
  REPORT r;
  r.running = st.running;
  r.at = at;
  r.message = message;
  if (overflow && st.running) {
    r.message = overflow_words(st, r.at);
  } else if (at_symbol && !st.running && st.rd.symbol.line > 0 &&
             st.rd.symbol.line == st.rd.lineno && at.line == st.rd.lineno) {
    r.at = st.rd.place_of(st.rd.symbol);  // the symbol being compiled
  }
  if (r.at.column > 0) r.line = std::string(st.rd.text_of(r.at.line));
  return r;
}

}  // namespace pl0

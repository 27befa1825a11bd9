/*
 * Checks a program's form on its compiled instructions and turns to the source text only to name
 * or excuse a literal. parse_requirement makes a Requirement from the SPEC's words; missed() later
 * takes it with the compiled store, settles procedures and operators in place, and leaves
 * recursion and literal answers to helpers. Every check answers with a string: empty when the
 * requirement is met, otherwise the reason to show. The store is only read, and no instruction is
 * run.
 */
#include "grading/requirements.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/place.h"
#include "compiler/shape.h"

namespace pl0 {

namespace {

constexpr const char* LITERAL_ANSWER = "no literal answer";

// The code compiled: the store's first cx instructions.
std::span<const INSTRUCTION> code_of(const RUNSTATE& st) {
  // A view into st, not a copy, so it must not outlive st.
  return {st.store.code, static_cast<std::size_t>(st.store.cx)};
}

// Whether the bodies from body reach body again by their calls.
bool calls_back(const SHAPE& shape, const std::vector<std::vector<int>>& callees, int from) {
  std::vector<bool> seen(shape.bodies.size(), false);
  // Starting from the callees of from, not from itself, means that meeting it again takes at least
  // one call.
  std::vector<int> todo = callees[static_cast<std::size_t>(from)];
  while (!todo.empty()) {
    int b = todo.back();
    todo.pop_back();
    if (b == from) return true;
    // Without this, a cycle that leaves out from would never end: with 1 calling 2 and 2 calling
    // 2, the walk from 1 drops the second 2 and answers false.
    if (seen[static_cast<std::size_t>(b)]) continue;
    seen[static_cast<std::size_t>(b)] = true;
    for (int c : callees[static_cast<std::size_t>(b)]) todo.push_back(c);
  }
  return false;
}

// Builds a graph of which body calls which, then looks for a body that can reach itself. A call
// counts by being in the code, whether or not a run ever gets to it.
std::string recursion_missed(const RUNSTATE& st) {
  std::span<const INSTRUCTION> code = code_of(st);
  SHAPE shape = shape_of(code);
  std::vector<std::vector<int>> callees(shape.bodies.size());
  for (std::size_t k = 0; k < code.size(); ++k) {
    if (code[k].f != cal) continue;
    int caller = shape.body_of(static_cast<int>(k));
    // A call from inside a procedure's own declarations enters it through
    // the jmp over them, made before its body was compiled.
    int target = code[k].a;
    // With cal 1 and a jmp 5 at index 1, target becomes 5, the index to compare with a body's
    // begin. The range tests come before the indexing, and hops ends the loop should the jumps
    // form a circle.
    for (std::size_t hops = 0; hops < code.size() && target >= 0 &&
                               target < static_cast<int>(code.size()) && code[target].f == jmp;
         ++hops) {
      target = code[target].a;
    }
    for (std::size_t b = 0; b < shape.bodies.size(); ++b) {
      if (caller >= 0 && shape.bodies[b].begin == target) {
        callees[static_cast<std::size_t>(caller)].push_back(static_cast<int>(b));
      }
    }
  }
  for (std::size_t b = 0; b < shape.bodies.size(); ++b) {
    if (calls_back(shape, callees, static_cast<int>(b))) return "";
  }
  return "no procedure calls itself";
}

// The text that code index k comes from: the number or the name at its place.
std::string_view token_at(const RUNSTATE& st, const std::string& source, int k) {
  const SOURCEPOS& at = st.store.where[k];
  std::size_t begin = 0;
  for (int line = 1; line < at.line && begin != std::string::npos; ++line) {
    begin = source.find('\n', begin);
    if (begin != std::string::npos) ++begin;
  }
  if (at.line == 0 || begin == std::string::npos) return {};
  std::size_t end = source.find('\n', begin);
  if (end == std::string::npos) end = source.size();
  const char* text = source.data() + begin;
  int len = static_cast<int>(end - begin);
  int from = column_index(text, len, at.column);
  int to = from;
  while (to < len && std::isalnum(static_cast<unsigned char>(text[to]))) ++to;
  // The view points into source, so source must outlive it. It is empty when the place holds no
  // letter or digit.
  return {text + from, static_cast<std::size_t>(to - from)};
}

std::string literal_missed(const RUNSTATE& st, const std::string& source, const Case& c) {
  std::span<const INSTRUCTION> code = code_of(st);
  for (std::size_t k = 0; k < code.size(); ++k) {
    if (code[k].f != lit || code[k].a == 0 || code[k].a == 1) continue;
    std::string token(token_at(st, source, static_cast<int>(k)));
    bool preset = false;
    // Only the first ALFA_LEN characters of the token are compared, so a longer spelling in the
    // source still matches a constant's name of that length.
    for (const FINALVALUE& v : c.constants) preset = preset || token.substr(0, ALFA_LEN) == v.name;
    if (preset) continue;
    for (const FINALVALUE& want : c.expect.values) {
      // Either sign counts: for an expected -12, a lit 12 is a match too, since the minus may be
      // an instruction of its own.
      if (want.value != code[k].a && want.value != -code[k].a) continue;
      std::string what = !token.empty() && std::isdigit(static_cast<unsigned char>(token[0]))
                             ? "the number " + token
                             : "the constant " + token + " = " + std::to_string(code[k].a);
      return what + " on line " + std::to_string(st.store.where[k].line) +
             " is the expected value of " + want.name;
    }
  }
  return "";
}

}  // namespace

// On false, r may already have its kind and op set, so it must not be used; on true, why is left
// as it was.
bool parse_requirement(const std::string& what, Requirement& r, std::string& why) {
  if (what == "procedure") {
    r.kind = Requirement::Kind::procedure;
  } else if (what == "recursion") {
    r.kind = Requirement::Kind::recursion;
  } else if (what == LITERAL_ANSWER) {
    // Tested before the "no " prefix below, which would otherwise take these words for an operator
    // called "literal answer".
    r.kind = Requirement::Kind::no_answer_literal;
  } else if (what.rfind("no ", 0) == 0) {
    r.kind = Requirement::Kind::no_operator;
    r.op = trimmed(what.substr(3));
    bool known = false;
    // Index 0 is left out here and in missed() alike, so an operator accepted here is one that
    // missed() can look for.
    for (int k = 1; k < OPR_COUNT; ++k) known = known || r.op == opr_info[k].mnemonic;
    if (!known) {
      why = "'" + r.op + "' is not an operator (+ - * / % odd = # < <= > >=)";
      return false;
    }
  } else {
    why = "'" + what + "' is not a requirement (procedure, recursion, no OPERATOR, " +
          LITERAL_ANSWER + ")";
    return false;
  }
  return true;
}

std::string requirement_name(const Requirement& r) {
  switch (r.kind) {
    case Requirement::Kind::procedure: return "procedure";
    case Requirement::Kind::recursion: return "recursion";
    case Requirement::Kind::no_operator: return "no " + r.op;
    case Requirement::Kind::no_answer_literal: return LITERAL_ANSWER;
  }
  return "";
}

std::string missed(const Requirement& r, const RUNSTATE& st, const std::string& source,
                   const Case& c) {
  std::span<const INSTRUCTION> code = code_of(st);
  switch (r.kind) {
    case Requirement::Kind::procedure:
      // The main program is a body too, so a procedure shows only as a second one.
      return shape_of(code).bodies.size() > 1 ? "" : "no procedure is declared";
    case Requirement::Kind::recursion: return recursion_missed(st);
    case Requirement::Kind::no_operator:
      for (std::size_t k = 0; k < code.size(); ++k) {
        // The range is tested first because a indexes opr_info. The first use in code order is the
        // one reported.
        if (code[k].f == opr && code[k].a > 0 && code[k].a < OPR_COUNT &&
            r.op == opr_info[code[k].a].mnemonic) {
          return "'" + r.op + "' is used on line " + std::to_string(st.store.where[k].line);
        }
      }
      return "";
    case Requirement::Kind::no_answer_literal: return literal_missed(st, source, c);
  }
  return "";
}

}  // namespace pl0

// tests/support/generator.h: random PL/0 programs for the tests that run
// every loop of the machine over many programs (tests/unit/equivalence_test.cpp,
// and tests/support/generated_runs.cpp for the WebAssembly build's).
#pragma once
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pl0 {

// Random programs that end: loops count a counter of their own up to a
// bound, and every call spends one unit of the global fuel, so that
// recursion (a procedure may call itself and its ancestors) goes deep,
// sometimes past the stack limit, but not forever. Procedures print their
// locals before assigning them, so that cells an earlier frame or an earlier
// expression left above the top are seen.
// Loops run at most rounds times (6 unless told), and the fuel starts at
// most at fuel (400): more of each makes longer runs.
class Generator {
 public:
  explicit Generator(unsigned seed, int rounds = 6, int fuel = 400)
      : rng_(seed), rounds_(rounds), fuel_(fuel) {}

  std::string program() {
    out_.str("");
    scopes_.clear();
    procs_.clear();
    out_ << "const c0 = 0, c7 = 7, cbig = 2048;\nvar fuel, g1, g2, g3, k0, k1, k2;\n";
    scopes_.push_back({{"g1", "g2", "g3"}, "k", 0});
    int n = pick(0, 2);
    for (int k = 0; k < n; ++k) procedure(1);
    out_ << "begin\nfuel := " << pick(0, fuel_) << ";\n";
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
      int bound = pick(0, rounds_);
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
  int rounds_, fuel_;
  std::ostringstream out_;
  std::vector<Scope> scopes_;
  std::vector<Proc> procs_;
};

}  // namespace pl0

/*
 * Compiles a program held in memory and keeps what the compiler tells as plain vectors, from which
 * the queries answer. analyse() hands one Collector to the session as both observer and watch,
 * opens and compiles the text, then copies the generated code out. The vectors point into one
 * another by index: a use to its declaration, a declaration to its block, a block to its parent.
 * Reordering or erasing elements afterwards would break those links. The queries take the finished
 * ANALYSIS as const and search it in order.
 */
#include "lsp/analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/limits.h"
#include "base/status.h"
#include "diagnostics/hints.h"
#include "driver/run.h"
#include "driver/text_platform.h"
#include "scanner/scanner.h"
#include "scanner/watch.h"

namespace pl0::lsp {

namespace {

// Where the console and the listing go: nowhere.
class Discard : public Sink {
 public:
  int write(const char* /*data*/, std::size_t /*n*/) override { return 0; }
};

// The program held in memory as the one source file; nothing else exists.
class Quiet : public TextPlatform {
 public:
  using TextPlatform::TextPlatform;
  Sink& console() override { return discard_; }

 private:
  Discard discard_;
};

// Listens to the session and to the compiler, and writes down what they
// tell in the analysis.
class Collector : public RunObserver, public CompileWatch {
 public:
  explicit Collector(ANALYSIS& a) : a_(a) {
    a_.blocks.clear();
    // An entry that was not told through entered() stays at -1, so a use of it counts as a name
    // without a declaration.
    decl_of_.fill(-1);
  }
  // The session takes the collector in its options, so this pointer can be set only once the
  // session exists. The callbacks below read it unchecked; it must be set before compiling starts.
  SessionCore* core = nullptr;

  void error(const REPORT& r) override { a_.reports.push_back(r); }
  void warning(const REPORT& r) override { a_.reports.push_back(r); }
  void stopped_report(int /*status*/, const REPORT& r, bool /*running*/, SOURCEPOS /*at*/,
                      const char* message) override {
    // The first report kept as a stop needs a message; KIND::incomplete is left out because the
    // source's early end is already among the reports.
    if (message[0] == '\0' || r.kind == KIND::incomplete) return;
    a_.stop = r;
    if (a_.stop->message.empty()) a_.stop->message = message;
  }

  void read() override {}
  // Copies the entry at once, since the table may later hold another name at tx. decl_of_[tx] then
  // moves on to the newer declaration while the older DECL stays in decls.
  void entered(int tx) override {
    const RUNSTATE& st = core->state();
    const TABENTRY& e = st.tab.TABLE[tx];
    const NOTE& n = st.tab.note[tx];
    DECL d;
    d.spelled = n.spelled;
    d.key = e.name;
    d.kind = e.kind;
    d.at = n.at;
    // A procedure's name is entered before its own block begins, so it belongs to the block around
    // it.
    d.block = open_.empty() ? 0 : open_.back();
    if (e.kind == constant) {
      d.value = e.val();
    } else {
      d.level = e.vp.level;
      d.adr = e.vp.adr;
    }
    decl_of_[static_cast<std::size_t>(tx)] = static_cast<int>(a_.decls.size());
    a_.decls.push_back(d);
  }
  // Replaces the address copied by entered() and sets the size, which entered() leaves at 0. Entry
  // 0 stands for the main program, which has no DECL.
  void filled(int tx) override {
    int d = tx == 0 ? -1 : decl_of_[static_cast<std::size_t>(tx)];
    if (d < 0) return;
    const TABENTRY& e = core->state().tab.TABLE[tx];
    a_.decls[static_cast<std::size_t>(d)].adr = e.vp.adr;
    a_.decls[static_cast<std::size_t>(d)].size = e.vp.size;
  }
  void emitted(int /*cx*/) override {}
  void fixed(int /*cx*/) override {}
  void recovering(const SYMSET& /*stop*/) override {}
  void recovered() override {}

  // The place is taken from the reader's current symbol, so this must be told while that symbol is
  // still the name.
  void resolved(int tx) override {
    const RUNSTATE& st = core->state();
    a_.uses.push_back(
        USE{st.rd.place_of(st.rd.symbol), tx == 0 ? -1 : decl_of_[static_cast<std::size_t>(tx)]});
  }
  // Parent and level are read before the push. The main program gets index 0, level 0 and parent
  // -1; a procedure directly in it gets level 1 and parent 0.
  void begun(int tx) override {
    const RUNSTATE& st = core->state();
    BLOCK b;
    b.decl = tx == 0 ? -1 : decl_of_[static_cast<std::size_t>(tx)];
    b.parent = open_.empty() ? -1 : open_.back();
    b.level = static_cast<int>(open_.size());
    b.begin = st.rd.place_of(st.rd.symbol);
    // The block is not in the vector yet, so the vector's size is the index it is about to get.
    if (b.decl >= 0)
      a_.decls[static_cast<std::size_t>(b.decl)].body = static_cast<int>(a_.blocks.size());
    open_.push_back(static_cast<int>(a_.blocks.size()));
    a_.blocks.push_back(b);
  }
  void ended(int /*tx*/) override {
    if (open_.empty()) return;
    const RUNSTATE& st = core->state();
    // The reader has already moved past the block, so its last symbol is the previous one.
    a_.blocks[static_cast<std::size_t>(open_.back())].end = st.rd.place_of(st.rd.previous);
    open_.pop_back();
  }
  using RunObserver::compiled;  // the whole compilation's, which the collector does not follow
  // first is where the statement's code starts and cx the code's length now: with 5 and 8 it owns
  // code[5] to code[7].
  void compiled(int first, const SYMPLACE& from) override {
    const RUNSTATE& st = core->state();
    if (st.store.cx <= first) return;  // no code: nothing to show
    a_.statements.push_back(
        STATEMENT{st.rd.place_of(from), st.rd.place_of(st.rd.previous), first, st.store.cx});
  }

 private:
  ANALYSIS& a_;
  std::vector<int> open_;                // the blocks open, innermost last
  std::array<int, TABLE_SIZE> decl_of_;  // the declaration each entry holds now
};

// The end of a place, as a place of one column.
SOURCEPOS end_of(const SOURCEPOS& at) { return {at.line, at.column + std::max(at.span, 1) - 1, 1}; }

// A block counts as its own ancestor. The walk ends because begun() links a block to a parent with
// a smaller index, down to -1.
bool ancestor(const ANALYSIS& a, int outer, int inner) {
  for (int b = inner; b >= 0; b = a.blocks[static_cast<std::size_t>(b)].parent) {
    if (b == outer) return true;
  }
  return false;
}

// The innermost block whose text holds p.
int block_at(const ANALYSIS& a, const SOURCEPOS& p) {
  // Block 0 is the answer when no nested block holds p; analyse() makes sure that it exists.
  int best = 0;
  for (std::size_t k = 1; k < a.blocks.size(); ++k) {
    const BLOCK& b = a.blocks[k];
    bool after_begin = !before(p, b.begin);
    // A block without an end reaches to the end of the text. An "end" at column 5 with span 3 ends
    // at column 7, so column 8 is outside.
    bool before_end = b.end.line == 0 || !before(end_of(b.end), p);
    if (after_begin && before_end && b.level >= a.blocks[static_cast<std::size_t>(best)].level) {
      best = static_cast<int>(k);
    }
  }
  return best;
}

// The empty name is refused before name[0] is read. "a1" passes; "1a", "aB" and "a_b" do not.
bool is_identifier(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

bool before(const SOURCEPOS& a, const SOURCEPOS& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

bool contains(const SOURCEPOS& at, const SOURCEPOS& p) {
  return at.line > 0 && p.line == at.line && p.column >= at.column &&
         p.column <= at.column + std::max(at.span, 1);
}

ANALYSIS analyse(std::string_view text) {
  ANALYSIS a;
  Quiet platform(text);
  Collector collector(a);
  SessionOptions options;
  options.observer = &collector;
  options.watch = &collector;
  auto core = std::make_unique<SessionCore>(platform, options);
  collector.core = core.get();
  core->guard([&] {
    int status = core->open("program.pl0");
    if (status != STATUS_OK) return status;
    status = core->compile();
    // Set whenever compile() returns, whatever its status: it tells that the end was reached, not
    // that there were no errors. A failed open keeps it false.
    a.complete = true;
    return status;
  });
  const CODESTORE& store = core->state().store;
  // The session and its store end with this function, so the code is copied.
  a.code.assign(store.code, store.code + store.cx);
  a.where.assign(store.where, store.where + store.cx);
  for (const REPORT& r : a.reports) {
    if (r.kind != KIND::warning) ++a.errors;
  }
  // block_at() and the main program's symbols index block 0 unchecked, even when compiling stopped
  // before a block began.
  if (a.blocks.empty()) a.blocks.push_back(BLOCK{});
  return a;
}

// A use that resolved to no declaration also gives -1; hover() looks through the uses to tell the
// two cases apart.
int decl_at(const ANALYSIS& a, const SOURCEPOS& p) {
  for (std::size_t k = 0; k < a.decls.size(); ++k) {
    if (contains(a.decls[k].at, p)) return static_cast<int>(k);
  }
  for (const USE& u : a.uses) {
    if (contains(u.at, p)) return u.decl;
  }
  return -1;
}

std::vector<SOURCEPOS> occurrences(const ANALYSIS& a, int d) {
  std::vector<SOURCEPOS> out;
  // An index out of range, -1 included, gives an empty list, so callers may pass the result of
  // decl_at() on unchecked.
  if (d < 0 || d >= static_cast<int>(a.decls.size())) return out;
  out.push_back(a.decls[static_cast<std::size_t>(d)].at);
  for (const USE& u : a.uses) {
    if (u.decl == d) out.push_back(u.at);
  }
  return out;
}

std::vector<int> visible(const ANALYSIS& a, const SOURCEPOS& p) {
  int inner = block_at(a, p);
  std::vector<int> out;
  // Going backwards puts names of inner blocks, declared later, before outer ones. Names with
  // equal keys are all kept; completion() drops the hidden ones.
  for (int k = static_cast<int>(a.decls.size()) - 1; k >= 0; --k) {
    const DECL& d = a.decls[static_cast<std::size_t>(k)];
    if (before(d.at, p) && ancestor(a, d.block, inner)) out.push_back(k);
  }
  return out;
}

int statement_at(const ANALYSIS& a, const SOURCEPOS& p) {
  // The statements are told as they end, so an inner one comes first.
  for (std::size_t k = 0; k < a.statements.size(); ++k) {
    if (contains(a.statements[k].from, p)) return static_cast<int>(k);
  }
  return -1;
}

// d must be a valid index. The checks on the name itself come first, as they need no facts from
// the compilation.
std::string rename_refusal(const ANALYSIS& a, int d, std::string_view name) {
  if (!is_identifier(name)) {
    return "'" + std::string(name) +
           "' is no name: a name is a lower-case letter, then letters and digits";
  }
  for (const char* w : word) {
    if (name == w) return "'" + std::string(name) + "' is a keyword";
  }
  if (!a.complete) return "the compilation stopped before the end, so not every use is known";
  ALFA key;
  // The table tells names apart by this much only: "abcdefghijk" and "abcdefghijz" both become
  // "abcdefghij".
  std::size_t n = std::min<std::size_t>(name.size(), ALFA_LEN);
  std::memcpy(key.text, name.data(), n);
  key.text[n] = '\0';
  const DECL& self = a.decls[static_cast<std::size_t>(d)];
  for (std::size_t k = 0; k < a.decls.size(); ++k) {
    const DECL& other = a.decls[k];
    // The declaration itself is passed over, so a new name may keep the old one's first
    // characters.
    if (static_cast<int>(k) == d || !(other.key == key)) continue;
    // A name in the same block, around it or inside it would hide, or be
    // hidden by, the renamed one.
    if (ancestor(a, other.block, self.block) || ancestor(a, self.block, other.block)) {
      return "'" + std::string(name) + "' is the same in its first " + std::to_string(ALFA_LEN) +
             " characters as '" + other.spelled + "', declared on line " +
             std::to_string(other.at.line);
    }
  }
  return {};
}

std::string instruction_line(const ANALYSIS& a, int cx) {
  const INSTRUCTION& i = a.code[static_cast<std::size_t>(cx)];
  char line[FORMAT_SIZE];
  std::snprintf(line, sizeof line, "%d %.5s %3d %5d", cx, mnemonic(i.f), i.l, i.a);
  return line;
}

}  // namespace pl0::lsp

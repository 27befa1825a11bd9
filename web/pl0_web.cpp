// web/pl0_web.cpp: the functions the page's worker calls in the WebAssembly
// module. Each takes the session it made with pl0_new; strings go in as
// bytes in the module's memory. What the worker reads of the session comes
// back as the records of web/view.h: pl0_state after every step or slice,
// pl0_compilation after a compilation, and pl0_steps for watching it.
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/message.h"
#include "web/export.h"
#include "web/session.h"
#include "web/view.h"

namespace pl0 {

// A session and the records last handed out of it. They point into the
// session, so they hold until it changes: the worker reads them at once.
struct WebSession {
  Session session;
  view::STATE state;
  std::vector<view::DIAGNOSTIC> diagnostics;
  view::COMPILATION compilation;
  std::vector<view::CODE> code;
  std::vector<view::ENTRY> table;
  std::vector<view::BLOCK> blocks;
  std::vector<std::vector<view::VARIABLE>> variables;  // by block
  view::STEPS steps;
  std::vector<view::WATCH> watch;
};

}  // namespace pl0

namespace {

using pl0::Session;
using pl0::WebSession;
namespace view = pl0::view;

template <class R>
view::LIST<R> list_of(const std::vector<R>& records) {
  return {records.data(), static_cast<view::i32>(records.size())};
}

view::ENTRY entry_of(const pl0::TABENTRY& e) {
  return {e.name.text, e.kind, e.vp.level, e.vp.adr, e.vp.size};
}

view::WATCH watch_of(const pl0::WATCHSTEP& w) {
  return {static_cast<view::i32>(w.kind),
          w.n,
          w.from.line,
          w.from.column,
          w.to.column,
          w.text.c_str(),
          entry_of(w.entry),
          {w.code.f, w.code.l, w.code.a},
          w.stop};
}

// Folds the diagnostics as pl0run folds its messages: the compiler's
// reports one slip at a time, each run of them between two that came while
// running (or a stop) on its own; a report of the machine's stands alone.
void fold_into(const std::vector<pl0::DIAGNOSTIC>& ds, std::vector<view::DIAGNOSTIC>& out) {
  std::size_t k = 0;
  while (k < ds.size()) {
    std::vector<pl0::REPORT> held;
    const std::size_t first = k;
    for (; k < ds.size() && !ds[k].running && (ds[k].n > 0 || ds[k].kind != pl0::KIND::error);
         ++k) {
      held.push_back(ds[k].report);
    }
    for (const pl0::SLIP& slip : pl0::fold(held)) {
      out[first + slip.lead].folded = static_cast<view::i32>(slip.folded.size());
      for (std::size_t f : slip.folded) {
        out[first + f].lead = static_cast<view::i32>(first + slip.lead);
      }
    }
    if (held.empty()) ++k;
  }
}

}  // namespace

PL0_EXPORT WebSession* pl0_new() { return new WebSession(); }
PL0_EXPORT void pl0_free(WebSession* w) { delete w; }

// Bytes for the page to fill (a name, a source); freed with pl0_release.
PL0_EXPORT char* pl0_alloc(int n) { return static_cast<char*>(std::malloc(n > 0 ? n : 1)); }
PL0_EXPORT void pl0_release(char* p) { std::free(p); }

// Each of these returns the session's Phase (pl0_continue its Pause,
// pl0_back 1 when it went back).
PL0_EXPORT int pl0_compile(WebSession* w, const char* name, int name_len, const char* src,
                           int src_len) {
  w->session.compile(std::string(name, name_len), std::string(src, src_len));
  return static_cast<int>(w->session.phase());
}
PL0_EXPORT int pl0_run(WebSession* w, int steps) {
  return static_cast<int>(w->session.run(static_cast<unsigned long>(steps)));
}
PL0_EXPORT int pl0_step(WebSession* w) { return static_cast<int>(w->session.step()); }
PL0_EXPORT int pl0_back(WebSession* w) { return w->session.back() ? 1 : 0; }
PL0_EXPORT int pl0_continue(WebSession* w, int steps) {
  return static_cast<int>(w->session.continue_to(static_cast<unsigned long>(steps)));
}
PL0_EXPORT void pl0_set_breakpoint(WebSession* w, int index, int on) {
  w->session.set_breakpoint(index, on != 0);
}
PL0_EXPORT void pl0_set_line_breakpoint(WebSession* w, int line, int on) {
  w->session.set_line_breakpoint(line, on != 0);
}
// The most instructions a whole run executes; 0 for no limit.
PL0_EXPORT void pl0_set_step_limit(WebSession* w, double steps) {
  w->session.set_step_limit(steps > 0 ? static_cast<unsigned long>(steps) : 0);
}
// Drops the transcript delivered so far (runs that print forever).
PL0_EXPORT void pl0_set_naming(WebSession* w, int on) { w->session.set_naming(on != 0); }
PL0_EXPORT void pl0_drop_transcript(WebSession* w) { w->session.drop_transcript(); }

PL0_EXPORT const view::STATE* pl0_state(WebSession* w) {
  const Session& s = w->session;
  w->diagnostics.clear();
  for (const pl0::DIAGNOSTIC& d : s.diagnostics()) {
    w->diagnostics.push_back({d.n, d.at.line, d.at.column, d.running ? 1 : 0,
                              static_cast<view::i32>(d.kind), d.text.c_str(), d.report.hint.c_str(),
                              d.report.note.c_str(), d.report.opened_at.line,
                              d.report.opened_at.column, -1, 0});
  }
  fold_into(s.diagnostics(), w->diagnostics);
  const pl0::MACHINE& m = s.machine();
  const pl0::SessionResult r = s.result();
  const pl0::RESULTWORDS& words = s.words();
  w->state = {static_cast<view::i32>(s.phase()),
              r.status,
              r.reported,
              static_cast<view::i32>(r.ended),
              r.compile_errors,
              words.status.c_str(),
              words.end.c_str(),
              m.p,
              m.b,
              m.t,
              m.s,
              static_cast<view::i32>(s.history()),
              static_cast<view::f64>(s.steps_done()),
              s.transcript().data(),
              static_cast<view::i32>(s.transcript().size()),
              static_cast<view::f64>(s.transcript_base()),
              list_of(w->diagnostics),
              s.stored().data(),
              static_cast<view::i32>(s.stored().size()),
              static_cast<view::f64>(s.stored_count())};
  return &w->state;
}

PL0_EXPORT const view::COMPILATION* pl0_compilation(WebSession* w) {
  const Session& s = w->session;
  const pl0::CODESTORE& store = s.store();
  w->code.clear();
  for (int k = 0; k < store.cx; ++k) {
    const pl0::INSTRUCTION& i = store.code[k];
    const pl0::SOURCEPOS at = s.place_of(k);
    w->code.push_back({i.f, i.l, i.a, at.line, at.column, s.target_of(k).data()});
  }
  w->table.clear();
  const pl0::IDTABLE& tab = s.table();
  for (int k = 1; k <= tab.txpom; ++k) w->table.push_back(entry_of(tab.TABLE[k]));
  w->blocks.clear();
  w->variables.assign(s.blocks().size(), {});
  for (std::size_t k = 0; k < s.blocks().size(); ++k) {
    const pl0::BLOCK& b = s.blocks()[k];
    for (const pl0::BLOCK::VARIABLE& v : b.variables) {
      w->variables[k].push_back({v.name.c_str(), v.adr});
    }
    w->blocks.push_back(
        {b.name.c_str(), b.level, b.begin, b.end, b.parent, b.size, list_of(w->variables[k])});
  }
  w->compilation = {list_of(w->code), s.tabsym().data(), static_cast<view::i32>(s.tabsym().size()),
                    list_of(w->table), list_of(w->blocks)};
  return &w->compilation;
}

PL0_EXPORT const view::STEPS* pl0_steps(WebSession* w) {
  w->watch.clear();
  for (const pl0::WATCHSTEP& step : w->session.watch_steps()) w->watch.push_back(watch_of(step));
  w->steps = {list_of(w->watch)};
  return &w->steps;
}

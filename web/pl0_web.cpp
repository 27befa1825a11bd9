// web/pl0_web.cpp: the functions the page's worker calls in the WebAssembly
// module. Each takes the session it made with pl0_new; strings go in and
// out as bytes in the module's memory.
#include <cstdlib>
#include <string>

#include "web/session.h"

#define PL0_EXPORT extern "C" __attribute__((used, visibility("default")))

using pl0::Session;

namespace {
const pl0::DIAGNOSTIC& diagnostic(Session* s, int k) {
  return s->diagnostics().at(static_cast<std::size_t>(k));
}
const pl0::TABENTRY& entry(Session* s, int i) {
  return s->table().TABLE[i >= 0 && i < pl0::TABLE_SIZE ? i : 0];
}
const pl0::WATCHSTEP& watch_step(Session* s, int k) {
  return s->watch_steps().at(static_cast<std::size_t>(k));
}
const pl0::BLOCK& block(Session* s, int k) { return s->blocks().at(static_cast<std::size_t>(k)); }
const pl0::BLOCK::VARIABLE& variable(Session* s, int k, int j) {
  return block(s, k).variables.at(static_cast<std::size_t>(j));
}
}  // namespace

PL0_EXPORT Session* pl0_new() { return new Session(); }
PL0_EXPORT void pl0_free(Session* s) { delete s; }

// Bytes for the page to fill (a name, a source); freed with pl0_release.
PL0_EXPORT char* pl0_alloc(int n) { return static_cast<char*>(std::malloc(n > 0 ? n : 1)); }
PL0_EXPORT void pl0_release(char* p) { std::free(p); }

PL0_EXPORT int pl0_compile(Session* s, const char* name, int name_len, const char* src,
                           int src_len) {
  s->compile(std::string(name, name_len), std::string(src, src_len));
  return static_cast<int>(s->phase());
}

PL0_EXPORT int pl0_run(Session* s, int steps) {
  return static_cast<int>(s->run(static_cast<unsigned long>(steps)));
}
PL0_EXPORT int pl0_step(Session* s) { return static_cast<int>(s->step()); }
PL0_EXPORT int pl0_back(Session* s) { return s->back() ? 1 : 0; }
PL0_EXPORT int pl0_continue(Session* s, int steps) {
  return static_cast<int>(s->continue_to(static_cast<unsigned long>(steps)));
}
PL0_EXPORT void pl0_set_breakpoint(Session* s, int index, int on) {
  s->set_breakpoint(index, on != 0);
}
PL0_EXPORT void pl0_set_line_breakpoint(Session* s, int line, int on) {
  s->set_line_breakpoint(line, on != 0);
}

PL0_EXPORT int pl0_phase(Session* s) { return static_cast<int>(s->phase()); }
PL0_EXPORT int pl0_status(Session* s) { return s->status(); }
// The exit status as pl0run gives it (4, 5, 124, ...).
PL0_EXPORT int pl0_reported_status(Session* s) { return s->reported_status(); }
// The most instructions a whole run executes; 0 for no limit.
PL0_EXPORT void pl0_set_step_limit(Session* s, double steps) {
  s->set_step_limit(steps > 0 ? static_cast<unsigned long>(steps) : 0);
}
PL0_EXPORT int pl0_p(Session* s) { return s->machine().p; }
PL0_EXPORT int pl0_b(Session* s) { return s->machine().b; }
PL0_EXPORT int pl0_t(Session* s) { return s->machine().t; }
PL0_EXPORT const std::int16_t* pl0_stack(Session* s) { return s->machine().s; }
// The code store: cx instructions of three 16-bit fields f, l, a.
PL0_EXPORT const pl0::INSTRUCTION* pl0_code(Session* s) { return s->store().code; }
PL0_EXPORT int pl0_cx(Session* s) { return s->store().cx; }
// Where instruction index comes from in the source.
PL0_EXPORT int pl0_line_of(Session* s, int index) { return s->place_of(index).line; }
PL0_EXPORT int pl0_column_of(Session* s, int index) { return s->place_of(index).column; }
PL0_EXPORT int pl0_history(Session* s) { return static_cast<int>(s->history()); }
PL0_EXPORT double pl0_steps_done(Session* s) { return static_cast<double>(s->steps_done()); }

PL0_EXPORT const char* pl0_transcript(Session* s) { return s->transcript().data(); }
PL0_EXPORT int pl0_transcript_len(Session* s) { return static_cast<int>(s->transcript().size()); }
PL0_EXPORT void pl0_drop_transcript(Session* s) { s->drop_transcript(); }
// Bytes dropped from the transcript's front: pl0_transcript starts there.
PL0_EXPORT double pl0_transcript_base(Session* s) {
  return static_cast<double>(s->transcript_base());
}
// The errors and stops so far: number (0 for a stop), place, whether the
// machine was running, and the meaning or message as a C string.
PL0_EXPORT int pl0_diagnostics(Session* s) { return static_cast<int>(s->diagnostics().size()); }
PL0_EXPORT int pl0_diagnostic_n(Session* s, int k) { return diagnostic(s, k).n; }
PL0_EXPORT int pl0_diagnostic_line(Session* s, int k) { return diagnostic(s, k).at.line; }
PL0_EXPORT int pl0_diagnostic_column(Session* s, int k) { return diagnostic(s, k).at.column; }
PL0_EXPORT int pl0_diagnostic_running(Session* s, int k) {
  return diagnostic(s, k).running ? 1 : 0;
}
// 0 an error, 1 the source's early end, 2 a warning.
PL0_EXPORT int pl0_diagnostic_kind(Session* s, int k) {
  return static_cast<int>(diagnostic(s, k).kind);
}
PL0_EXPORT const char* pl0_diagnostic_text(Session* s, int k) {
  return diagnostic(s, k).text.c_str();
}

PL0_EXPORT const char* pl0_tabsym(Session* s) { return s->tabsym().data(); }
PL0_EXPORT int pl0_tabsym_len(Session* s) { return static_cast<int>(s->tabsym().size()); }

// The identifier table as the compilation left it: entries 1 to the count,
// each with its name, kind (OOBJECT), level (a constant's value), address
// and size, as TAB.SYM lists them.
PL0_EXPORT int pl0_table_count(Session* s) { return s->table().txpom; }
PL0_EXPORT const char* pl0_table_name(Session* s, int i) { return entry(s, i).name.text; }
PL0_EXPORT int pl0_table_kind(Session* s, int i) { return entry(s, i).kind; }
PL0_EXPORT int pl0_table_level(Session* s, int i) { return entry(s, i).vp.level; }
PL0_EXPORT int pl0_table_adr(Session* s, int i) { return entry(s, i).vp.adr; }
PL0_EXPORT int pl0_table_size(Session* s, int i) { return entry(s, i).vp.size; }

// The blocks the compilation made, for naming frames: the procedure's
// name (empty for the main program), its body's level, the code of its
// body from begin to end, the block that declares it (-1 for the main
// program), its frame's size and its variables.
PL0_EXPORT int pl0_blocks(Session* s) { return static_cast<int>(s->blocks().size()); }
PL0_EXPORT const char* pl0_block_name(Session* s, int k) { return block(s, k).name.c_str(); }
PL0_EXPORT int pl0_block_level(Session* s, int k) { return block(s, k).level; }
PL0_EXPORT int pl0_block_begin(Session* s, int k) { return block(s, k).begin; }
PL0_EXPORT int pl0_block_end(Session* s, int k) { return block(s, k).end; }
PL0_EXPORT int pl0_block_parent(Session* s, int k) { return block(s, k).parent; }
PL0_EXPORT int pl0_block_size(Session* s, int k) { return block(s, k).size; }
PL0_EXPORT int pl0_block_variables(Session* s, int k) {
  return static_cast<int>(block(s, k).variables.size());
}
PL0_EXPORT const char* pl0_block_variable_name(Session* s, int k, int j) {
  return variable(s, k, j).name.c_str();
}
PL0_EXPORT int pl0_block_variable_adr(Session* s, int k, int j) { return variable(s, k, j).adr; }
// The block whose body holds code index, or -1.
PL0_EXPORT int pl0_block_of(Session* s, int index) { return s->block_of(index); }

// The steps of the last compilation (web/session.h, WATCHSTEP): the kind
// (Watch), n, the places, the text, the entry, the instruction and the
// stop set as bits.
PL0_EXPORT int pl0_watch_steps(Session* s) { return static_cast<int>(s->watch_steps().size()); }
PL0_EXPORT int pl0_watch_kind(Session* s, int k) { return static_cast<int>(watch_step(s, k).kind); }
PL0_EXPORT int pl0_watch_n(Session* s, int k) { return watch_step(s, k).n; }
PL0_EXPORT int pl0_watch_line(Session* s, int k) { return watch_step(s, k).from.line; }
PL0_EXPORT int pl0_watch_column(Session* s, int k) { return watch_step(s, k).from.column; }
PL0_EXPORT int pl0_watch_end_column(Session* s, int k) { return watch_step(s, k).to.column; }
PL0_EXPORT const char* pl0_watch_text(Session* s, int k) { return watch_step(s, k).text.c_str(); }
PL0_EXPORT const char* pl0_watch_name(Session* s, int k) {
  return watch_step(s, k).entry.name.text;
}
PL0_EXPORT int pl0_watch_entry_kind(Session* s, int k) { return watch_step(s, k).entry.kind; }
PL0_EXPORT int pl0_watch_entry_level(Session* s, int k) { return watch_step(s, k).entry.vp.level; }
PL0_EXPORT int pl0_watch_entry_adr(Session* s, int k) { return watch_step(s, k).entry.vp.adr; }
PL0_EXPORT int pl0_watch_entry_size(Session* s, int k) { return watch_step(s, k).entry.vp.size; }
PL0_EXPORT int pl0_watch_f(Session* s, int k) { return watch_step(s, k).code.f; }
PL0_EXPORT int pl0_watch_l(Session* s, int k) { return watch_step(s, k).code.l; }
PL0_EXPORT int pl0_watch_a(Session* s, int k) { return watch_step(s, k).code.a; }
PL0_EXPORT int pl0_watch_stop(Session* s, int k) { return static_cast<int>(watch_step(s, k).stop); }

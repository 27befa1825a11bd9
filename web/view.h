// web/view.h: what the page's worker reads of a session, as plain records
// in the module's memory, filled by web/pl0_web.cpp when the worker asks:
// the state after each step or slice of a run, and what a compilation
// left. Each record is one list of its fields, X(type, name): the struct
// is made from the list, and core.js describes its layout from the same
// list (web/core_js.cpp), so the worker reads every field by its name
// (web/src/view.js) and no offset or getter is kept by hand. A field is
// added here and read there.
//
// The types of a field, as core.js names them:
//   i32   a 32-bit integer
//   u32   32 bits
//   f64   a double, for a count that may pass 2^31
//   cstr  a NUL-terminated string
//   ptr   an address in the module's memory
//   R     a record of another list, in place
//   LIST  R records one after another: the address of the first, then
//         their count
#pragma once
#include <cstdint>

namespace pl0::view {

using i32 = std::int32_t;
using u32 = std::uint32_t;
using f64 = double;
using cstr = const char*;
using ptr = const void*;

template <class R>
struct LIST {
  const R* at = nullptr;
  i32 count = 0;
};

// ORDER VIEW: a record comes after those it holds.
//   INSTRUCTION  an instruction's fields
//   CODE         an instruction of the code store and the place in the
//                source it comes from (line 0: none); for a sto, the
//                variable it stores into (Session::target_of)
//   ENTRY        an entry of the identifier table, as TAB.SYM lists it:
//                kind an OOBJECT, a constant's value in level
//   VARIABLE     a variable of a block and its address in the frame
//   BLOCK        a block as the session made it (web/session.h, BLOCK):
//                parent the index of the block that declares it, -1 for
//                the main program
//   WATCH        a step of the compilation (web/session.h, WATCHSTEP):
//                kind a Watch, from and to as line, column, end_column
//   DIAGNOSTIC   an error, warning or stop (web/session.h, DIAGNOSTIC):
//                running 0 or 1, kind 0 an error, 1 the source's early
//                end, 2 a warning; the likely fix and the note on the
//                construct left open (empty for none) with the place it
//                opened (line 0: none); lead the index of the diagnostic
//                whose slip it is folded into (-1: it is shown), folded
//                how many are folded into it (diagnostics/message.h, fold)
//   STATE        the session now: phase a Phase, the exit status and the
//                one pl0run would give, what ended it (an Ending), the
//                numbered errors of its compilation and the library's
//                words for the ending (driver/result.h: the status line's,
//                and why the machine stands where the run ended), the
//                registers, the stack's
//                STACK_SIZE cells, the states kept for stepping back, the
//                steps done, the transcript from byte transcript_base of
//                what was printed on, the diagnostics so far, and the
//                code index of the sto of each value stored (32-bit
//                integers, Session::stored) with how many were stored
//   COMPILATION  what the last compilation left: the code, TAB.SYM, the
//                identifier table's entries 1 to txpom and the blocks in
//                the order their bodies begin
//   STEPS        the steps the last compilation took, the first
//                Session::WATCH_MAX of them
#define PL0_VIEW_RECORDS(X)                   \
  X(INSTRUCTION, PL0_VIEW_INSTRUCTION_FIELDS) \
  X(CODE, PL0_VIEW_CODE_FIELDS)               \
  X(ENTRY, PL0_VIEW_ENTRY_FIELDS)             \
  X(VARIABLE, PL0_VIEW_VARIABLE_FIELDS)       \
  X(BLOCK, PL0_VIEW_BLOCK_FIELDS)             \
  X(WATCH, PL0_VIEW_WATCH_FIELDS)             \
  X(DIAGNOSTIC, PL0_VIEW_DIAGNOSTIC_FIELDS)   \
  X(STATE, PL0_VIEW_STATE_FIELDS)             \
  X(COMPILATION, PL0_VIEW_COMPILATION_FIELDS) \
  X(STEPS, PL0_VIEW_STEPS_FIELDS)

// clang-format off
#define PL0_VIEW_INSTRUCTION_FIELDS(X) X(i32, f) X(i32, l) X(i32, a)
#define PL0_VIEW_CODE_FIELDS(X) \
  X(i32, f) X(i32, l) X(i32, a) X(i32, line) X(i32, column) X(cstr, target)
#define PL0_VIEW_ENTRY_FIELDS(X) X(cstr, name) X(i32, kind) X(i32, level) X(i32, adr) X(i32, size)
#define PL0_VIEW_VARIABLE_FIELDS(X) X(cstr, name) X(i32, adr)
#define PL0_VIEW_BLOCK_FIELDS(X) \
  X(cstr, name) X(i32, level) X(i32, begin) X(i32, end) X(i32, parent) X(i32, size) \
  X(LIST<VARIABLE>, variables)
#define PL0_VIEW_WATCH_FIELDS(X) \
  X(i32, kind) X(i32, n) \
  X(i32, line) X(i32, column) X(i32, end_column) X(cstr, text) \
  X(ENTRY, entry) \
  X(INSTRUCTION, instruction) \
  X(u32, stop)
#define PL0_VIEW_DIAGNOSTIC_FIELDS(X) \
  X(i32, n) X(i32, line) X(i32, column) X(i32, running) X(i32, kind) X(cstr, text) \
  X(cstr, hint) X(cstr, note) X(i32, opened_line) X(i32, opened_column) \
  X(i32, lead) X(i32, folded)
#define PL0_VIEW_STATE_FIELDS(X) \
  X(i32, phase) X(i32, status) X(i32, reported) \
  X(i32, ending) X(i32, compile_errors) X(cstr, words) X(cstr, end) \
  X(i32, p) X(i32, b) X(i32, t) X(ptr, stack) \
  X(i32, history) X(f64, steps) \
  X(ptr, transcript) X(i32, transcript_len) X(f64, transcript_base) \
  X(LIST<DIAGNOSTIC>, diagnostics) \
  X(ptr, stored) X(i32, stored_len) X(f64, stored_count)
#define PL0_VIEW_COMPILATION_FIELDS(X) \
  X(LIST<CODE>, code) \
  X(ptr, tabsym) X(i32, tabsym_len) \
  X(LIST<ENTRY>, table) \
  X(LIST<BLOCK>, blocks)
#define PL0_VIEW_STEPS_FIELDS(X) X(LIST<WATCH>, steps)
// clang-format on

#define PL0_VIEW_FIELD(type, name) type name{};
#define PL0_VIEW_STRUCT(name, fields) \
  struct name {                       \
    fields(PL0_VIEW_FIELD)            \
  };
PL0_VIEW_RECORDS(PL0_VIEW_STRUCT)
#undef PL0_VIEW_STRUCT
#undef PL0_VIEW_FIELD

}  // namespace pl0::view

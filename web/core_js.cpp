// web/core_js.cpp: prints the JavaScript module (core.js) through which the
// playground's page and worker know the core: the operations with their
// mnemonics, names, symbols, stack effects and meanings, the keywords, the
// session's Phase, Pause and Watch codes, what ended a session (Ending),
// the symbols with their spellings, the kinds of table entries, the frame
// layout, the layout of the records
// the module hands the worker (web/view.h), the stack and code sizes, the
// prompt, and the column rule of source places as a small WebAssembly
// module of its own (web/column.cpp, whose file is the one argument).
// web/build.sh builds it with the module's own compiler and runs it at
// every build, so no JavaScript keeps a copy of these facts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/limits.h"
#include "compiler/code.h"
#include "driver/result.h"
#include "driver/run.h"
#include "interpreter/interpret.h"
#include "scanner/scanner.h"
#include "web/session.h"
#include "web/view.h"

namespace pl0 {
namespace {

// text as a JavaScript string literal.
std::string quoted(const char* text) {
  std::string out = "'";
  for (const char* c = text; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (*c == '\'' || *c == '\\') {
      out += '\\';
      out += *c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", u);
      out += esc;
    } else {
      out += *c;
    }
  }
  return out + "'";
}

// One list of the opcode table: the records by code, then the codes by
// enumerator.
struct OpList {
  const char* name;  // of the JavaScript constant
  const char* what;  // its comment
  const OPINFO* info;
  const char* const* enumerators;
  int count;
};

#define PL0_ENUMERATOR_NAME(e, ...) #e,
constexpr const char* fct_enumerators[] = {PL0_FCT_LIST(PL0_ENUMERATOR_NAME)};
constexpr const char* opr_enumerators[] = {PL0_OPR_LIST(PL0_ENUMERATOR_NAME)};
#undef PL0_ENUMERATOR_NAME
static_assert(std::size(fct_enumerators) == FCT_COUNT && std::size(opr_enumerators) == OPR_COUNT);

void print_ops(const OpList& list) {
  std::printf("// %s\n", list.what);
  std::printf("export const %s = Object.freeze([\n", list.name);
  for (int k = 0; k < list.count; ++k) {
    const OPINFO& op = list.info[k];
    std::printf(
        "  Object.freeze({ code: %d, enumerator: %s, name: %s, mnemonic: %s, pops: %d, pushes: %d, "
        "effect: %s }),\n",
        op.code, quoted(list.enumerators[k]).c_str(), quoted(op.name).c_str(),
        quoted(op.mnemonic).c_str(), op.pops, op.pushes, quoted(op.effect).c_str());
  }
  std::printf("]);\n");
  std::printf("export const %s_CODE = Object.freeze({", list.name);
  for (int k = 0; k < list.count; ++k) {
    std::printf("%s %s: %d", k ? "," : "", list.enumerators[k], list.info[k].code);
  }
  std::printf(" });\n\n");
}

// An enumerator of a scoped enum with its name, as the worker tells the
// page what the session does.
struct Named {
  int code;
  const char* name;
};
#define PL0_PHASE(x) Named{static_cast<int>(Phase::x), #x},
#define PL0_PAUSE(x) Named{static_cast<int>(Pause::x), #x},
#define PL0_WATCH(x) Named{static_cast<int>(Watch::x), #x},
#define PL0_ENDING(x) Named{static_cast<int>(Ending::x), #x},
constexpr Named phases[] = {PL0_PHASE_LIST(PL0_PHASE)};
constexpr Named pauses[] = {PL0_PAUSE_LIST(PL0_PAUSE)};
constexpr Named watches[] = {PL0_WATCH_LIST(PL0_WATCH)};
constexpr Named endings[] = {PL0_ENDING_LIST(PL0_ENDING)};
#undef PL0_PHASE
#undef PL0_PAUSE
#undef PL0_WATCH
#undef PL0_ENDING

// The kinds of the identifier table's entries (compiler/table.h).
#define PL0_KIND(x) \
  Named { x, #x }
constexpr Named kinds[] = {PL0_KIND(constant), PL0_KIND(variable), PL0_KIND(procedure)};
#undef PL0_KIND

// The symbols (scanner/symbol.h), each named by its enumerator.
#define PL0_SYM(x) \
  Named { x, #x }
constexpr Named symbols[] = {
    PL0_SYM(null),     PL0_SYM(ident),    PL0_SYM(number),  PL0_SYM(plus),      PL0_SYM(minus),
    PL0_SYM(times),    PL0_SYM(slash),    PL0_SYM(modulo),  PL0_SYM(oddsym),    PL0_SYM(eql),
    PL0_SYM(neq),      PL0_SYM(lss),      PL0_SYM(leq),     PL0_SYM(gtr),       PL0_SYM(geq),
    PL0_SYM(lparen),   PL0_SYM(rparen),   PL0_SYM(comma),   PL0_SYM(semicolon), PL0_SYM(period),
    PL0_SYM(becomes),  PL0_SYM(beginsym), PL0_SYM(endsym),  PL0_SYM(ifsym),     PL0_SYM(thensym),
    PL0_SYM(whilesym), PL0_SYM(dosym),    PL0_SYM(callsym), PL0_SYM(constsym),  PL0_SYM(varsym),
    PL0_SYM(procsym),
};
#undef PL0_SYM
static_assert(std::size(symbols) == SYMBOL_COUNT);

// How the source spells a symbol: a keyword's word and a single
// character from the scanner's tables; the three of two characters, which
// getsym reads by its code, here; what a name or a number is, in words.
std::string spelling(int s) {
  for (int k = 0; k < NORW; ++k) {
    if (wsym[k] == s) return word[k];
  }
  for (const SingleChar& c : single_chars) {
    if (c.s == s) return std::string(1, c.c);
  }
  switch (s) {
    case becomes: return ":=";
    case leq: return "<=";
    case geq: return ">=";
    case ident: return "a name";
    case number: return "a number";
    default: return "another character";
  }
}

// The names go by code, so the codes are the indices.
template <std::size_t N>
constexpr bool indexed(const Named (&list)[N]) {
  for (std::size_t k = 0; k < N; ++k) {
    if (list[k].code != static_cast<int>(k)) return false;
  }
  return true;
}
static_assert(indexed(phases) && indexed(pauses) && indexed(watches) && indexed(endings) &&
              indexed(kinds) && indexed(symbols));

template <std::size_t N>
void print_named(const char* name, const char* what, const Named (&list)[N]) {
  std::printf("// %s: the names by code, then the codes by name.\n", what);
  std::printf("export const %s_NAME = Object.freeze([", name);
  for (std::size_t k = 0; k < N; ++k)
    std::printf("%s%s", k ? ", " : "", quoted(list[k].name).c_str());
  std::printf("]);\n");
  std::printf("export const %s_CODE = Object.freeze({", name);
  for (std::size_t k = 0; k < N; ++k)
    std::printf("%s %s: %d", k ? "," : "", list[k].name, list[k].code);
  std::printf(" });\n\n");
}

// The worker reads the stack as 16-bit words, and an address of the
// module as 32 bits.
static_assert(sizeof(MACHINE::s[0]) == 2);
#if defined(__wasm__)
static_assert(sizeof(view::ptr) == 4);
#endif

}  // namespace
}  // namespace pl0

namespace pl0::view {
namespace {

// How core.js names the type of a field (web/view.h), and the record a
// list holds or a field is.
template <class T>
struct RecordName;
#define PL0_RECORD_NAME(name, fields)                      \
  template <>                                              \
  struct RecordName<name> {                                \
    static constexpr const char* value() { return #name; } \
  };
PL0_VIEW_RECORDS(PL0_RECORD_NAME)
#undef PL0_RECORD_NAME

template <class T>
struct FieldType {
  static constexpr const char* type = "record";
  static constexpr const char* of = RecordName<T>::value();
};
template <class R>
struct FieldType<LIST<R>> {
  static constexpr const char* type = "list";
  static constexpr const char* of = RecordName<R>::value();
};
#define PL0_SCALAR(t)                          \
  template <>                                  \
  struct FieldType<t> {                        \
    static constexpr const char* type = #t;    \
    static constexpr const char* of = nullptr; \
  };
PL0_SCALAR(i32)
PL0_SCALAR(u32)
PL0_SCALAR(f64)
PL0_SCALAR(cstr)
PL0_SCALAR(ptr)
#undef PL0_SCALAR

template <class T>
void print_field(const char* name, std::size_t offset, bool first) {
  std::printf("%s[%s, %zu, %s", first ? "" : ", ", quoted(name).c_str(), offset,
              quoted(FieldType<T>::type).c_str());
  if (FieldType<T>::of != nullptr) std::printf(", %s", quoted(FieldType<T>::of).c_str());
  std::printf("]");
}

void print_layouts() {
  std::printf(
      "// The records the module hands the worker (web/view.h), by name: each one's size in\n"
      "// bytes and its fields as [name, offset, type], with the record a list holds or a field\n"
      "// is; a list is the address of its first record and their count, at LIST's offsets.\n");
  std::printf("export const VIEW = Object.freeze({\n");
#define PL0_LAYOUT_FIELD(type, name)                       \
  print_field<type>(#name, offsetof(Record, name), first); \
  first = false;
#define PL0_LAYOUT(name, fields)                                                   \
  {                                                                                \
    using Record = name;                                                           \
    bool first = true;                                                             \
    std::printf("  %s: Object.freeze({ size: %zu, fields: Object.freeze([", #name, \
                sizeof(Record));                                                   \
    fields(PL0_LAYOUT_FIELD) std::printf("]) }),\n");                              \
  }
  PL0_VIEW_RECORDS(PL0_LAYOUT)
#undef PL0_LAYOUT
#undef PL0_LAYOUT_FIELD
  std::printf("});\n");
  using List = LIST<INSTRUCTION>;
  std::printf("export const LIST = Object.freeze({ at: %zu, count: %zu });\n\n", offsetof(List, at),
              offsetof(List, count));
}

}  // namespace
}  // namespace pl0::view

namespace pl0 {
namespace {

// The bytes of the file at path, as a JavaScript list of numbers; false
// when it cannot be read.
bool print_bytes(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::printf("[");
  int n = 0;
  for (int c; (c = std::fgetc(f)) != EOF; ++n) std::printf("%s%d", n == 0 ? "" : ",", c);
  std::printf("]");
  bool ok = std::ferror(f) == 0 && n > 0;
  std::fclose(f);
  return ok;
}

}  // namespace
}  // namespace pl0

int main(int argc, char** argv) {
  using namespace pl0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: core_js COLUMN.wasm\n");
    return 2;
  }
  std::printf(
      "// core.js: generated by web/core_js.cpp from the core's headers when the playground is\n"
      "// built. Do not edit; change the core.\n\n");
  print_ops({"FCT",
             "The operations (compiler/code.h), by code; each mnemonic as the listings print it.",
             fct_info, fct_enumerators, FCT_COUNT});
  print_ops(
      {"OPR",
       "The sub-operations of OPR, by the number in its a field; the mnemonic is the source's "
       "symbol.\n// A number outside the list does what OPR_CODE.opr_none does.",
       opr_info, opr_enumerators, OPR_COUNT});
  std::printf("// The listings' mnemonic of an f outside FCT.\n");
  std::printf("export const UNKNOWN_MNEMONIC = %s;\n\n", quoted(mnemonic(FCT_COUNT)).c_str());

  std::printf("// The keywords (scanner/scanner.h), sorted by character code.\n");
  std::printf("export const KEYWORDS = Object.freeze([");
  for (int k = 0; k < NORW; ++k) std::printf("%s%s", k ? ", " : "", quoted(word[k]).c_str());
  std::printf("]);\n\n");

  print_named("PHASE", "What a session is doing (web/session.h)", phases);
  print_named("PAUSE", "Why a session's continue_to stopped (web/session.h)", pauses);
  print_named("WATCH", "What the compiler did at a step (web/session.h, WATCHSTEP)", watches);
  print_named("ENDING", "What ended a session (driver/result.h)", endings);
  print_named("KIND", "The kinds of the identifier table's entries (compiler/table.h)", kinds);
  print_named("SYMBOL", "The symbols (scanner/symbol.h)", symbols);
  std::printf("// How the source spells each symbol, by code.\n");
  std::printf("export const SPELLING = Object.freeze([");
  for (const Named& s : symbols) {
    std::printf("%s%s", s.code ? ", " : "", quoted(spelling(s.code).c_str()).c_str());
  }
  std::printf("]);\n\n");

  std::printf(
      "// A frame's cells from its base (compiler/code.h); the variables start at LINKS. The\n"
      "// main program's frame has its base at MAIN_BASE.\n");
  std::printf(
      "export const FRAME = Object.freeze({ STATIC_LINK: %d, DYNAMIC_LINK: %d, RETURN_ADDRESS: %d, "
      "LINKS: %d, MAIN_BASE: %d });\n\n",
      FRAME_STATIC_LINK, FRAME_DYNAMIC_LINK, FRAME_RETURN_ADDRESS, FRAME_LINKS, MAIN_BASE);
  view::print_layouts();

  std::printf("// The machine's stack cells and the code store's instructions (base/limits.h).\n");
  std::printf("export const STACK_SIZE = %d;\n", STACK_SIZE);
  std::printf("export const CODE_SIZE = %d;\n\n", CODE_SIZE);
  std::printf("// What the classic session asks first (driver/run.h).\n");
  std::printf("export const PROMPT = %s;\n\n", quoted(PROMPT).c_str());

  std::printf(
      "// The column rule of source places (base/place.h): display_column and column_index\n"
      "// compiled alone into a module small enough to compile on the page's own thread, which\n"
      "// web/src/columns.js runs.\n");
  std::printf("export const COLUMN_MODULE = new Uint8Array(");
  if (!print_bytes(argv[1])) {
    std::fprintf(stderr, "core_js: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf(");\n");
  return 0;
}

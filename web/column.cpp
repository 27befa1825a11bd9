// web/column.cpp: the column rule of source places (base/place.h) for the
// page's editor, which places the compiler's columns in its lines and
// counts the column of a symbol it points at. web/build.sh links these two
// functions alone into a small WebAssembly module, with no imports, that
// core.js carries; web/src/columns.js puts a line's UTF-8 bytes at the
// module's __heap_base and calls them, so the page counts columns with the
// compiler's own code and keeps no rule of its own.
#include "base/place.h"

#define PL0_EXPORT extern "C" __attribute__((used, visibility("default")))

PL0_EXPORT int pl0_display_column(const char* text, int index) {
  return pl0::display_column(text, index);
}
PL0_EXPORT int pl0_column_index(const char* text, int len, int column) {
  return pl0::column_index(text, len, column);
}

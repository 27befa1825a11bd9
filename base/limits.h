// base/limits.h: every fixed size of the system, in one place.
#pragma once
#include <cstddef>

namespace pl0 {

// Source reader: the longest source line held and echoed whole. A longer
// line stops compilation instead of being cut.
inline constexpr int LINE_TEXT_MAX = 4095;
// The line buffer: the text plus the blank appended to every line.
inline constexpr int LINE_SIZE = LINE_TEXT_MAX + 1;

// One formatted item (a message, a listing line): longer ones are cut to
// FORMAT_SIZE - 1 bytes.
inline constexpr std::size_t FORMAT_SIZE = 256;

// The longest file name read from standard input.
inline constexpr std::size_t FILE_NAME_MAX = 4095;

// error: thirty errors are tolerated, the next one ends the program.
inline constexpr int ERROR_LIMIT = 30;

// Scanner: significant characters of an identifier, digits of a literal.
inline constexpr int ALFA_LEN = 10;
inline constexpr int DIGITS_MAX = 5;
// Largest literal the compiler accepts; larger ones draw error 31.
inline constexpr int LITERAL_MAX = 2048;
// Where the scanner's number saturates instead of wrapping.
inline constexpr int NUMBER_CEILING = 32767;

// Identifier table: entry 0 plus 100 declarations along one scope chain.
inline constexpr int TABLE_SIZE = 101;
inline constexpr int TABLE_MAX = TABLE_SIZE - 1;

// Code store: indices 0..200.
inline constexpr int CODE_SIZE = 201;

// Blocks nested deeper than this level draw error 32.
inline constexpr int LEVEL_MAX = 3;

// Levels of nesting the compiler follows before it stops with a message, so
// that its own call stack can never overflow. One level is a procedure's
// block, a begin ... end, an if ... then, a while ... do or a parenthesised
// expression, counted while it is open; the main program, a plain statement
// and the expression of an assignment or a condition are no level.
inline constexpr int NESTING_MAX = 5000;
// The stack the whole run gets, whatever the process's own stack limit:
// several times what NESTING_MAX levels of parentheses need in any build.
// AddressSanitizer makes every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
#define PL0_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL0_BIG_FRAMES 1
#endif
#endif
#ifdef PL0_BIG_FRAMES
inline constexpr std::size_t RUN_STACK_SIZE = std::size_t{64} << 20;
#else
inline constexpr std::size_t RUN_STACK_SIZE = std::size_t{8} << 20;
#endif

// Stack machine: cells 0..499; cell 0 is never used.
inline constexpr int STACK_SIZE = 500;

}  // namespace pl0

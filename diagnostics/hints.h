// diagnostics/hints.h: owns the likely fixes that a message may add after
// its error number, place and condition ("did you mean 'while'?"), and the
// words of the notes under it. A hint rests on a guess, so it never takes
// the place of what the message says: it follows it.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace pl0 {

// The likely fixes, as a message gives them after "hint: ".
inline constexpr char HINT_BECOMES[] = "use ':=' to assign; '=' compares";
inline constexpr char HINT_EQUALS_TWICE[] = "'=' compares: write it once";
inline constexpr char HINT_NAMES_LIST[] = "names in one list are separated by ','";
inline constexpr char HINT_NO_OUTPUT[] =
    "PL/0 has no output statement: every assignment prints the value it stores";

// "'=>' is no relation: write '>='", for the two characters of a relation
// written the wrong way round.
std::string swapped_relation_hint(std::string_view first, std::string_view second);

// The notes under a message, after "note: ".
inline constexpr char NOTE_BEGIN_OPEN[] = "the 'begin' that 'end' would close opened here";
inline constexpr char NOTE_PAREN_OPEN[] = "the '(' that ')' would close opened here";
inline constexpr char NOTE_DIVISION_GOES_ON[] =
    "the run goes on: the division leaves its left operand as the result";

// The number of single edits (a character added, dropped or changed, or
// two neighbours swapped) that turn a into b.
int edit_distance(std::string_view a, std::string_view b);

// The first of candidates nearest to word, when it is one edit away (for
// words of 3 or 4 characters) or at most two (longer ones); empty when none
// is, when word is one of them, or when it is shorter than 3 characters.
std::string_view nearest(std::string_view word, std::span<const std::string_view> candidates);

// "did you mean 'while'?"
std::string did_you_mean(std::string_view name);

// The keyword that the letters at begin of line spell when written in
// lower case, when at least one of them is a capital; empty when they
// spell none.
std::string_view keyword_in_capitals(std::string_view line, std::size_t begin);

// "keywords are written in lower case: 'var'"
std::string lower_case_hint(std::string_view keyword);

// Whether name is the output statement of another language (write, print,
// read, writeln and the like).
bool is_output_statement(std::string_view name);

}  // namespace pl0

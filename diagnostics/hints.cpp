/*
 * Guesses what a misspelled or misplaced word was meant to be and words the hint. Candidates are
 * ranked by edit distance, while capitals are handled by comparing a lower-cased copy with the
 * keywords. An empty view means no guess. The view that nearest returns points into a candidate's
 * text, which must outlive it.
 */
#include "diagnostics/hints.h"

#include <algorithm>
#include <vector>

#include "scanner/scanner.h"

namespace pl0 {

namespace {

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances between the prefixes: the one
  // before the last (for a swap), the last, and the one being filled.
  std::size_t m = b.size();
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  // From an empty prefix of a, j characters must be added.
  for (std::size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= m; ++j) {
      int change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      // A swap counts as one edit: for "ab" and "ba", before[0] + 1 gives 1 where the other steps
      // give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // In this order before gets the previous row and last the new one; row keeps stale values that
    // the next pass overwrites.
    before.swap(last);
    last.swap(row);
  }
  return last[m];
}

std::string_view nearest(std::string_view word, std::span<const std::string_view> candidates) {
  if (word.size() < 3) return {};  // too short for a guess to be likely
  int most = word.size() <= 4 ? 1 : 2;
  std::string_view best;
  // Starting one above the limit rejects anything farther, and the strict comparison below keeps
  // the earlier candidate on a tie.
  int best_distance = most + 1;
  for (std::string_view c : candidates) {
    if (c == word) return {};
    int d = edit_distance(word, c);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

std::string did_you_mean(std::string_view name) {
  return "did you mean '" + std::string(name) + "'?";
}

std::string_view keyword_in_capitals(std::string_view line, std::size_t begin) {
  if (begin >= line.size()) return {};
  std::size_t end = begin;
  bool capital = false;
  std::string spelled;
  while (end < line.size() && is_letter_or_digit(line[end])) {
    capital = capital || lower(line[end]) != line[end];
    spelled += lower(line[end]);
    ++end;
  }
  // A begin in the middle of a word gives nothing: in "xVAR" at 1, the tail alone would pass for
  // 'var'.
  if (!capital || (begin > 0 && is_letter_or_digit(line[begin - 1]))) return {};
  for (const char* w : word) {
    if (spelled == w) return w;
  }
  return {};
}

std::string lower_case_hint(std::string_view keyword) {
  return "keywords are written in lower case: '" + std::string(keyword) + "'";
}

std::string swapped_relation_hint(std::string_view first, std::string_view second) {
  return "'" + std::string(first) + std::string(second) + "' is no relation: write '" +
         std::string(second) + std::string(first) + "'";
}

bool is_output_statement(std::string_view name) {
  static constexpr std::string_view names[] = {"write", "writeln", "print",  "println",
                                               "read",  "readln",  "output", "printf"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace pl0

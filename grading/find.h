// grading/find.h: what the operands name. Every operand and every entry of
// a folder operand, at any depth, becomes one line of the report: a
// program to grade, or an entry with the verdict it gets without a run (a
// folder named *.pl0, another extension, a hidden file, a device or FIFO:
// not graded; a link that leads out of the folder: refused; a name that
// cannot be read). The roster adds the submissions that are missing, and a
// shard keeps its share of the sorted list.
//
// A folder is walked one level at a time through the descriptor of the
// folder being read, so that memory grows with the depth, not its square,
// and no path is too long to open.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "grading/grade.h"

namespace pl0 {

struct FindOptions {
  bool follow_links = false;  // grade links that lead out of their folder
};

// Each operand that is not a folder, and each entry under a folder operand
// (links to folders not followed), once each, sorted by path: two names of
// one path (./ok.pl0 and ok.pl0) are one entry, under the name that sorts
// first. empty_folders gets the folder operands that hold no program.
std::vector<Program> find_programs(const std::vector<std::string>& operands,
                                   const FindOptions& options,
                                   std::vector<std::string>& empty_folders);

// The path as a key: the same for two names of one path.
std::string path_key(const std::string& path);

// Opens path for reading, the last part not followed when it is a link and
// no_follow is set; a path longer than the system takes is opened a part at
// a time. A descriptor, or -1 with errno set.
int open_path(const std::string& path, bool no_follow);

// Reads a roster: one submission a line (a file or a folder name, as it
// stands in a graded folder), blanks around it, empty lines and lines that
// start with # skipped. Returns the names in the order given, each once.
std::vector<std::string> parse_roster(const std::string& text);

// Adds a missing entry, sorted in, for each roster name that names no
// program: neither an operand nor an entry directly in a folder operand, or
// a folder that holds no program. The entry is named as in the folder when
// the one operand is a folder, else as on the roster.
void add_missing(std::vector<Program>& programs, const std::vector<std::string>& operands,
                 const std::vector<std::string>& roster);

// Shard k of n (1 <= k <= n) of a sorted list: the entries whose index
// counts k - 1 modulo n. The shards of a list, read a line from each in
// turn (shard 1, 2, ..., n, 1, 2, ...), give the list again.
struct Shard {
  std::size_t k = 1, n = 1;
};
std::vector<Program> share(std::vector<Program> programs, Shard shard);

}  // namespace pl0

// tests/unit/sources.h: every PL/0 source the tree holds for the tests
// that go over them all: the golden cases' and the examples.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pl0 {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every .pl0 of the golden cases and the examples.
inline std::vector<std::filesystem::path> golden_sources_and_examples() {
  const std::filesystem::path root = PL0_SOURCE_DIR;
  std::vector<std::filesystem::path> sources;
  for (const auto& dir : std::filesystem::directory_iterator(root / "tests/golden")) {
    if (!std::filesystem::is_directory(dir.path() / "files")) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir.path() / "files"))
      if (f.path().extension() == ".pl0") sources.push_back(f.path());
  }
  for (const auto& f : std::filesystem::directory_iterator(root / "examples"))
    if (f.path().extension() == ".pl0") sources.push_back(f.path());
  return sources;
}

}  // namespace pl0

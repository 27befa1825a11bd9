// The real platform's listing file at a path of its own: replaced whole,
// never written through a name that is there.
#include "driver/posix_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pl0 {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "pl0-platform.XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

TEST(PosixListing, AtAnotherPathItIsReplacedWhole) {
  Folder f;
  fs::path listing = f.path / "out.lst";
  std::ofstream(listing) << "old";
  fs::create_hard_link(listing, f.path / "other");
  PosixPlatform pf(nullptr, listing.string());
  ASSERT_EQ(pf.open_listing(), 0);
  EXPECT_EQ(read_file(listing), "");
  EXPECT_EQ(pf.write_listing("new\r\n", 5), 0);
  EXPECT_EQ(read_file(listing), "new\r\n");
  EXPECT_EQ(read_file(f.path / "other"), "old");  // the old file itself is untouched
  EXPECT_EQ(f.entries(), 2u);                     // and nothing is left beside it
}

TEST(PosixListing, TheFileBesideItIsAlwaysNew) {
  // A name that the file beside the listing could take already stands
  // there, as a link to a file elsewhere: it is neither followed nor used.
  Folder f, elsewhere;
  fs::path target = elsewhere.path / "precious";
  std::ofstream(target) << "keep";
  fs::path taken = f.path / (".out.lst." + std::to_string(::getpid()) + ".0");
  fs::create_symlink(target, taken);
  PosixPlatform pf(nullptr, (f.path / "out.lst").string());
  ASSERT_EQ(pf.open_listing(), 0);
  EXPECT_EQ(pf.write_listing("x", 1), 0);
  EXPECT_EQ(read_file(f.path / "out.lst"), "x");
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_TRUE(fs::is_symlink(taken));
  EXPECT_EQ(f.entries(), 2u);
}

TEST(PosixListing, AFolderThatIsNotThereCannotBeOpened) {
  Folder f;
  PosixPlatform pf(nullptr, (f.path / "missing" / "out.lst").string());
  EXPECT_EQ(pf.open_listing(), ENOENT);
  PosixPlatform dir(nullptr, f.path.string());  // a folder is no listing
  EXPECT_EQ(dir.open_listing(), EISDIR);
}

TEST(PosixListing, AnEmptyPathAsksForNoListing) {
  PosixPlatform pf(nullptr, "");
  EXPECT_EQ(pf.open_listing(), 0);
  EXPECT_EQ(pf.write_listing("x", 1), 0);
}

}  // namespace
}  // namespace pl0

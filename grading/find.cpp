#include "grading/find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace pl0 {

namespace {

std::string reason(int e) { return std::error_code(e, std::generic_category()).message(); }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// What kind of thing that is not a regular file or a folder mode is.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

Program entry(std::string path, Verdict v, std::string why) {
  Program p;
  p.path = std::move(path);
  p.verdict = v;
  p.reason = std::move(why);
  return p;
}

// Whether the link at path, in the folder whose real path is root, leads to
// a file inside it. why gets the reason when it cannot be told.
bool leads_inside(const std::string& path, const std::string& root, std::string& why) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    why = reason(errno);
    return false;
  }
  std::string target(real);
  std::free(real);
  return root == "/" || target.compare(0, root.size() + 1, root + "/") == 0;
}

// One folder being read: its identity, to check the way back up, and the
// names of the folders in it that are still to be read.
struct Level {
  dev_t dev;
  ino_t ino;
  std::size_t path_length;  // of the path of the folder, with its '/'
  std::vector<std::string> folders;
};

// Walks the folder operand root, adding an entry to found for everything
// in it: a file, a link, a device, and the folders that are not simply
// walked; a folder that cannot be read is an entry that cannot be read.
class Walk {
 public:
  Walk(const FindOptions& options, std::vector<Program>& found)
      : options_(options), found_(found) {}

  void run(const std::string& root) {
    root_ = root;
    path_ = root;
    if (path_.empty() || path_.back() != '/') path_ += '/';
    char* real = ::realpath(root.c_str(), nullptr);
    real_root_ = real != nullptr ? real : root;
    std::free(real);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      found_.push_back(entry(root, Verdict::unreadable, reason(errno)));
      return;
    }
    if (!enter(fd)) return;
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (top.folders.empty()) {
        levels_.pop_back();
        if (levels_.empty()) break;
        if (!up()) return;
        continue;
      }
      std::string name = std::move(top.folders.back());
      top.folders.pop_back();
      int sub = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int e = errno;
      path_.resize(top.path_length);
      path_ += name;
      path_ += '/';
      if (sub < 0) {
        path_.pop_back();
        found_.push_back(entry(path_, Verdict::unreadable, reason(e)));
        path_.resize(top.path_length);
        continue;
      }
      ::close(fd_);
      fd_ = -1;
      if (!enter(sub)) return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Reads the folder open at fd, whose path is path_, and makes it the top.
  bool enter(int fd) {
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno);
    levels_.push_back(Level{st.st_dev, st.st_ino, path_.size(), {}});
    int copy = ::dup(fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
      if (copy >= 0) ::close(copy);
      return failed(errno);
    }
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      if (name != "." && name != "..") classify(name);
      errno = 0;
    }
    int e = errno;
    ::closedir(dir);
    if (e != 0) return failed(e);
    return true;
  }

  // Goes back to the folder of the top level, checking that it is the one
  // it came from.
  bool up() {
    int fd = ::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd_);
    fd_ = fd;
    const Level& top = levels_.back();
    path_.resize(top.path_length);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return failed(errno);
    if (st.st_dev != top.dev || st.st_ino != top.ino) return failed(ENOENT);
    return true;
  }

  // The folder at path_ cannot be read on: it is an entry that cannot be
  // read, and the walk ends there.
  bool failed(int e) {
    std::string where = path_;
    if (where.size() > 1) where.pop_back();
    found_.push_back(entry(where, Verdict::unreadable, reason(e)));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    levels_.clear();
    return false;
  }

  void classify(const std::string& name) {
    const std::size_t base = levels_.back().path_length;
    path_.resize(base);
    path_ += name;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      found_.push_back(entry(path_, Verdict::unreadable, reason(errno)));
      return;
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (name[0] == '.') {
      found_.push_back(
          entry(path_, Verdict::not_graded, folder ? "a hidden folder" : "a hidden file"));
      return;
    }
    if (folder) {
      levels_.back().folders.push_back(name);
      if (lower(name).size() > 4 && ends_with(lower(name), ".pl0")) {
        found_.push_back(entry(path_, Verdict::not_graded, "a folder: the files in it are graded"));
      }
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      link(name);
      return;
    }
    if (!ends_with(name, ".pl0")) {
      std::string ext = name.substr(std::min(name.rfind('.'), name.size()));
      found_.push_back(entry(
          path_, Verdict::not_graded,
          lower(ext) == ".pl0" ? "the name ends in " + ext + ", not .pl0" : "not a .pl0 file"));
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      found_.push_back(entry(path_, Verdict::not_graded, kind_of(st.st_mode)));
      return;
    }
    Program p = entry(path_, Verdict::pass, "");
    p.no_follow = true;
    found_.push_back(std::move(p));
  }

  // A link at path_: when it is named *.pl0, graded if it leads to a file
  // in the folder (or with --follow-links), refused if it leads out of it.
  // Nothing of what it leads to is read here.
  void link(const std::string& name) {
    struct stat st {};
    bool seen = ::fstatat(fd_, name.c_str(), &st, 0) == 0;
    int e = errno;
    if (seen && S_ISDIR(st.st_mode)) {
      found_.push_back(entry(path_, Verdict::not_graded, "a link to a folder, not followed"));
      return;
    }
    if (!ends_with(name, ".pl0")) {
      found_.push_back(entry(path_, Verdict::not_graded, "not a .pl0 file"));
      return;
    }
    if (!seen) {
      found_.push_back(entry(path_, Verdict::unreadable, reason(e)));
      return;
    }
    std::string why;
    if (!options_.follow_links && !leads_inside(path_, real_root_, why)) {
      found_.push_back(entry(path_, why.empty() ? Verdict::outside_link : Verdict::unreadable,
                             why.empty() ? "a link to a file outside " + root_ +
                                               ", not followed without --follow-links"
                                         : why));
      return;
    }
    found_.push_back(entry(path_, Verdict::pass, ""));
  }

  const FindOptions& options_;
  std::vector<Program>& found_;
  std::vector<Level> levels_;
  std::string path_;
  std::string root_;       // the folder operand, as given
  std::string real_root_;  // the same, every link resolved
  int fd_ = -1;
};

// A FILE operand: graded whatever its name, if it is a file. A link is
// refused as in a folder when it leads out of the folder it stands in (a
// shell's students/*/*.pl0 names the links of the students too).
Program operand_entry(const std::string& operand, const FindOptions& options) {
  struct stat st {};
  if (::stat(operand.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return entry(operand, Verdict::not_graded, kind_of(st.st_mode));
  }
  struct stat own {};
  if (options.follow_links || ::lstat(operand.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) {
    return entry(operand, Verdict::pass, "");
  }
  std::string folder = std::filesystem::path(operand).parent_path().string();
  if (folder.empty()) folder = ".";
  char* real = ::realpath(folder.c_str(), nullptr);
  std::string root = real != nullptr ? real : folder;
  std::free(real);
  std::string why;
  if (leads_inside(operand, root, why)) return entry(operand, Verdict::pass, "");
  if (!why.empty()) return entry(operand, Verdict::unreadable, why);
  why = "a link to a file outside ";
  why += folder;
  why += ", not followed without --follow-links";
  return entry(operand, Verdict::outside_link, why);
}

}  // namespace

std::string path_key(const std::string& path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

int open_path(const std::string& path, bool no_follow) {
  const int last = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
  if (path.size() < PATH_MAX) return ::open(path.c_str(), last);
  // A part at a time, each shorter than the system takes, cut at a '/'.
  int dir = AT_FDCWD;
  std::size_t from = 0;
  while (path.size() - from >= PATH_MAX) {
    std::size_t cut = path.rfind('/', from + PATH_MAX - 2);
    if (cut == std::string::npos || cut < from) {
      if (dir != AT_FDCWD) ::close(dir);
      errno = ENAMETOOLONG;
      return -1;
    }
    std::string part = path.substr(from, cut - from + 1);
    int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir != AT_FDCWD) ::close(dir);
    if (next < 0) return -1;
    dir = next;
    from = cut + 1;
  }
  int fd = ::openat(dir, path.c_str() + from, last);
  int e = errno;
  if (dir != AT_FDCWD) ::close(dir);
  errno = e;
  return fd;
}

std::vector<Program> find_programs(const std::vector<std::string>& operands,
                                   const FindOptions& options,
                                   std::vector<std::string>& empty_folders) {
  std::vector<Program> found;
  for (const std::string& operand : operands) {
    struct stat st {};
    if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      found.push_back(operand_entry(operand, options));
      continue;
    }
    std::size_t before = found.size();
    Walk(options, found).run(operand);
    bool none = std::all_of(found.begin() + static_cast<long>(before), found.end(),
                            [](const Program& p) { return p.verdict == Verdict::not_graded; });
    if (none) empty_folders.push_back(operand);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Program& x, const Program& y) { return x.path < y.path; });
  std::unordered_set<std::string> seen;
  std::vector<Program> once;
  for (Program& p : found) {
    if (seen.insert(path_key(p.path)).second) once.push_back(std::move(p));
  }
  return once;
}

std::vector<std::string> parse_roster(const std::string& text) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    std::size_t b = line.find_last_not_of(" \t\r/");
    if (b == std::string::npos || b < a) continue;
    std::string name = line.substr(a, b - a + 1);
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

void add_missing(std::vector<Program>& programs, const std::vector<std::string>& operands,
                 const std::vector<std::string>& roster) {
  // The names that hold a program: the first part of each path under a
  // folder operand, and the name of each file operand.
  std::vector<std::string> folders;
  std::set<std::string> present;
  for (const std::string& operand : operands) {
    struct stat st {};
    if (::stat(operand.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folders.push_back(operand.back() == '/' ? operand : operand + "/");
      // A student's folder named as an operand.
      bool any = std::any_of(programs.begin(), programs.end(), [&](const Program& p) {
        return p.verdict != Verdict::not_graded &&
               p.path.compare(0, folders.back().size(), folders.back()) == 0;
      });
      if (any) present.insert(std::filesystem::path(path_key(operand)).filename().string());
    } else {
      present.insert(std::filesystem::path(operand).filename().string());
    }
  }
  for (const Program& p : programs) {
    if (p.verdict == Verdict::not_graded) continue;
    for (const std::string& f : folders) {
      if (p.path.compare(0, f.size(), f) != 0) continue;
      present.insert(p.path.substr(f.size(), p.path.find('/', f.size()) - f.size()));
    }
  }
  std::size_t before = programs.size();
  // A name with a folder in it (alice/sq.pl0) is looked for whole, in each
  // folder operand and beside it (the operand may be alice/ itself).
  std::vector<std::string> bases = folders;
  for (const std::string& f : folders) {
    std::string parent = std::filesystem::path(f.substr(0, f.size() - 1)).parent_path().string();
    bases.push_back(parent.empty() ? "" : parent + "/");
  }
  auto under = [&](const std::string& name) {
    return std::any_of(
        programs.begin(), programs.begin() + static_cast<long>(before), [&](const Program& p) {
          if (p.verdict == Verdict::not_graded) return false;
          return std::any_of(bases.begin(), bases.end(), [&](const std::string& f) {
            std::string want = f + name;
            return p.path == want || p.path.compare(0, want.size() + 1, want + "/") == 0;
          });
        });
  };
  for (const std::string& name : roster) {
    if (present.count(name) != 0) continue;
    if (name.find('/') != std::string::npos && under(name)) continue;
    std::string path = operands.size() == 1 && folders.size() == 1 ? folders[0] + name : name;
    programs.push_back(entry(path, Verdict::missing, "on the roster, but no program was found"));
  }
  std::sort(programs.begin() + static_cast<long>(before), programs.end(),
            [](const Program& x, const Program& y) { return x.path < y.path; });
  std::inplace_merge(programs.begin(), programs.begin() + static_cast<long>(before), programs.end(),
                     [](const Program& x, const Program& y) { return x.path < y.path; });
}

std::vector<Program> share(std::vector<Program> programs, Shard shard) {
  std::vector<Program> mine;
  for (std::size_t i = shard.k - 1; i < programs.size(); i += shard.n) {
    mine.push_back(std::move(programs[i]));
  }
  return mine;
}

}  // namespace pl0

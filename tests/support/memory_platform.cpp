/*
 * Serves a run from strings held in memory, with failures a test switches on through public
 * fields. Reads of standard input and of the source share one counter, so a chosen signal can land
 * in either. open_source must come before read_source, which works on the copy taken there. Opens
 * and listing writes return errno values; failed source reads return them negated.
 */
#include "tests/support/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/status.h"
#include "base/stop.h"
#include "driver/run.h"

namespace pl0 {

void MemoryPlatform::count_read() {
  // The count rises even when nothing fires, so only one read can match; 0 picks the first.
  if (reads_++ != signal_at_read) return;
  interrupted = signal;
  stop(STATUS_SIGNAL_BASE + signal);
}

long MemoryPlatform::read_stdin(char* buf, std::size_t cap) {
  count_read();
  std::size_t n = std::min(cap, stdin_bytes.size() - stdin_pos_);
  std::memcpy(buf, stdin_bytes.data() + stdin_pos_, n);
  stdin_pos_ += n;
  return static_cast<long>(n);
}

int MemoryPlatform::open_listing() {
  if (!listing_writable) return EACCES;
  files["TAB.SYM"].clear();
  return 0;
}

int MemoryPlatform::write_listing(const char* data, std::size_t n) {
  if (listing_write_error != 0) return listing_write_error;
  if (n > listing_fail_after) return ENOSPC;
  files["TAB.SYM"].append(data, n);
  return 0;
}

int MemoryPlatform::open_source(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return ENOENT;
  source_ = it->second;
  source_pos_ = 0;
  // The name must also be in files, or the open has already ended in ENOENT.
  source_fails_ = unreadable.count(name) != 0;
  return 0;
}

long MemoryPlatform::read_source(char* buf, std::size_t cap) {
  count_read();
  if (source_fails_) return -EISDIR;
  if (source_pos_ >= fail_after) return -EIO;
  std::size_t n = std::min({cap, chunk, source_.size() - source_pos_});
  // With fail_after 10, chunk 4 and a large cap, a longer source arrives as 4, 4 and 2 bytes, then
  // -EIO. The check above keeps this subtraction from wrapping.
  if (fail_after != std::string::npos) n = std::min(n, fail_after - source_pos_);
  std::memcpy(buf, source_.data() + source_pos_, n);
  source_pos_ += n;
  return static_cast<long>(n);
}

std::optional<std::string> MemoryPlatform::listing() const {
  auto it = files.find("TAB.SYM");
  if (it == files.end()) return std::nullopt;
  return it->second;
}

MemoryResult run_source(std::string_view source, const SessionOptions& options, bool terminal) {
  MemoryPlatform pf;
  pf.terminal = terminal;
  pf.stdin_bytes = "prog.pl0\n";
  pf.files["prog.pl0"] = std::string(source);
  int status = run(pf, options).status;
  return MemoryResult{status, pf.out.text, pf.listing()};
}

}  // namespace pl0

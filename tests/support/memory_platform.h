// tests/support/memory_platform.h: a run on files held in memory, for tests and
// fuzzers. Nothing of the real process is touched.
#pragma once
#include <csignal>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "base/platform.h"
#include "base/status.h"
#include "driver/run.h"

namespace pl0 {

class StringSink : public Sink {
 public:
  std::string text;
  std::size_t writes = 0;  // number of write calls, to see the buffering
  // Where each write that succeeded ended in text.
  std::vector<std::size_t> ends;
  // After how many bytes the writes fail (npos: never), and the status that
  // a failed write returns (3, a full disk; 141, a reader gone away).
  std::size_t fail_after = std::string::npos;
  int fail_status = STATUS_OUTPUT;
  // Told of every write before it is made, as a look from outside at the
  // moment the bytes leave the process.
  std::function<void()> before_write;
  int write(const char* data, std::size_t n) override {
    if (before_write) before_write();
    ++writes;
    if (fail_after != std::string::npos && text.size() + n > fail_after) {
      text.append(data, fail_after - text.size());  // the part that got out
      return fail_status;
    }
    text.append(data, n);
    ends.push_back(text.size());
    return 0;
  }
};

// A clock that stands still unless a test moves it: every reading returns
// ms and then adds step_ms.
class FakeClock : public Clock {
 public:
  long long ms = 0;
  long long step_ms = 0;
  long long now_ms() override {
    long long now = ms;
    ms += step_ms;
    return now;
  }
};

class MemoryPlatform : public Platform {
 public:
  std::string stdin_bytes;
  // The working directory: file name -> contents. TAB.SYM lives here too.
  std::map<std::string, std::string> files;
  // Names that open but cannot be read: a directory.
  std::set<std::string> unreadable;
  bool listing_writable = true;  // false: TAB.SYM cannot be opened (EACCES)
  int listing_write_error = 0;   // what writing TAB.SYM returns (ENOSPC: the disk is full)
  // A listing longer than this cannot be written (npos: any length can),
  // as on a full disk. TAB.SYM then stays empty, as the real one does:
  // whole or nothing.
  std::size_t listing_fail_after = std::string::npos;
  bool terminal = false;
  // Bytes of the source delivered per read, and after how many bytes the
  // reads fail with EIO (npos: never).
  std::size_t chunk = std::string::npos;
  std::size_t fail_after = std::string::npos;
  // A signal that interrupts a read: the reads of standard input and of the
  // source are counted from 0, and the one numbered signal_at_read sets
  // interrupted and stops the run, as a read that a signal cut short does.
  // Point RunOptions::interrupt at interrupted.
  std::size_t signal_at_read = std::string::npos;
  int signal = 0;
  volatile std::sig_atomic_t interrupted = 0;
  StringSink out;
  FakeClock clock;

  Sink& console() override { return out; }
  bool console_is_terminal() override { return terminal; }
  long read_stdin(char* buf, std::size_t cap) override;
  int open_listing() override;
  int write_listing(const char* data, std::size_t n) override;
  int open_source(const std::string& name) override;
  long read_source(char* buf, std::size_t cap) override;
  long long now_ms() override { return clock.now_ms(); }

  std::optional<std::string> listing() const;

 private:
  void count_read();
  std::size_t reads_ = 0;
  std::size_t stdin_pos_ = 0;
  std::string source_;
  std::size_t source_pos_ = 0;
  bool source_fails_ = false;
};

struct MemoryResult {
  int status;
  std::string console;
  std::optional<std::string> tabsym;  // nullopt when TAB.SYM does not exist
};

// Runs the program as a user typing "prog.pl0" would, on this source; on a
// terminal, the console writes every line as it ends.
MemoryResult run_source(std::string_view source, const SessionOptions& options = {},
                        bool terminal = false);

}  // namespace pl0

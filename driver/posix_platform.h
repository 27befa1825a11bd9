// driver/posix_platform.h: the real process: file descriptors 0, 1 and 2,
// the listing file (TAB.SYM in the working directory unless told otherwise),
// and the source file.
#pragma once
#include <csignal>
#include <string>
#include <utility>

#include "base/platform.h"

namespace pl0 {

// A descriptor written whole, retrying after signals: standard output,
// standard error or a file. A failed write answers STATUS_OUTPUT and is
// reported once on standard error as "PROGRAM: cannot write WHAT: REASON",
// with two exceptions: on standard output a reader that went away ends the
// run quietly with STATUS_PIPE, and standard error cannot tell of itself.
class FdSink : public Sink {
 public:
  FdSink(int fd, const char* program, std::string what = "standard output")
      : fd_(fd), program_(program), what_(std::move(what)) {}
  int write(const char* data, std::size_t n) override;
  const char* program() const { return program_; }

 private:
  int fd_;
  const char* program_;
  std::string what_;
};

// The listing is never written through an existing name: open_listing
// replaces the file with an empty one, and write_listing writes the whole
// listing into a new file beside it (created afresh, in the same folder)
// and renames that into place in one step, so the listing is always whole
// or empty, and a symbolic link of that name is replaced, never followed.
// A FIFO or a device of that name is written in place; a FIFO that no one
// reads, a socket or a folder is a listing that cannot be opened. An empty
// path asks for no listing at all.
class PosixPlatform : public Platform {
 public:
  // The listing is written to listing_path, TAB.SYM unless pl0run is told otherwise.
  // program names the program in the reports of failed writes.
  explicit PosixPlatform(const volatile std::sig_atomic_t* interrupt,
                         std::string listing_path = "TAB.SYM", const char* program = "pl0")
      : interrupt_(interrupt), listing_path_(std::move(listing_path)), out_(1, program) {}
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Sink& console() override { return out_; }
  bool console_is_terminal() override;
  long read_stdin(char* buf, std::size_t cap) override;
  int open_listing() override;
  int write_listing(const char* data, std::size_t n) override;
  int open_source(const std::string& name) override;
  long read_source(char* buf, std::size_t cap) override;
  long long now_ms() override;

 private:
  // Reads standard input or the source; a stop signal ends a read that
  // waits for bytes, also one that came just before the wait.
  long read_fd(int fd, char* buf, std::size_t cap);
  // Whether fd may be read now: true at once when bytes, the end or an
  // error are there, else once they come; false when a stop signal came
  // first.
  bool wait_readable(int fd);
  // Whether the listing may be written: 0 or errno. A FIFO or a device is
  // opened here, to be written in place.
  int check_listing();
  // Puts a new file with these bytes in place of the listing; 0 or errno.
  int replace_listing(const char* data, std::size_t n);

  const volatile std::sig_atomic_t* interrupt_;
  std::string listing_path_;
  FdSink out_;
  int listing_fd_ = -1;  // a FIFO or a device written in place
  int source_fd_ = -1;
  // What the check of a FIFO source read ahead.
  char ahead_[512];
  std::size_t ahead_pos_ = 0, ahead_len_ = 0;
};

}  // namespace pl0

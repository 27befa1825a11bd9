// driver/posix_platform.h: the real process: file descriptors 0, 1 and 2,
// TAB.SYM in the working directory, and the source file.
#pragma once
#include <csignal>
#include <string>
#include <utility>

#include "driver/platform.h"

namespace pl0 {

class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int write(const char* data, std::size_t n) override;

 private:
  int fd_;
};

class PosixPlatform : public Platform {
 public:
  // The listing is written to listing_path, TAB.SYM unless pl0run is told otherwise.
  explicit PosixPlatform(const volatile std::sig_atomic_t* interrupt,
                         std::string listing_path = "TAB.SYM")
      : interrupt_(interrupt), listing_path_(std::move(listing_path)) {}
  ~PosixPlatform() override;

  Sink& console() override { return out_; }
  bool console_is_terminal() override;
  long read_stdin(char* buf, std::size_t cap) override;
  bool open_listing() override;
  int write_listing(const char* data, std::size_t n) override;
  bool open_source(const std::string& name) override;
  long read_source(char* buf, std::size_t cap) override;
  long long now_ms() override;
  int last_errno() const override { return errno_; }

 private:
  long read_fd(int fd, char* buf, std::size_t cap);

  const volatile std::sig_atomic_t* interrupt_;
  std::string listing_path_;
  FdSink out_{1};
  int listing_fd_ = -1;
  int source_fd_ = -1;
  int errno_ = 0;  // of the last open or read that failed
};

}  // namespace pl0

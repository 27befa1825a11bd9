// driver/posix_platform.h: the real process: file descriptors 0, 1 and 2,
// TAB.SYM in the working directory, and the source file.
#pragma once
#include <csignal>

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
  explicit PosixPlatform(const volatile std::sig_atomic_t* interrupt) : interrupt_(interrupt) {}
  ~PosixPlatform() override;

  Sink& console() override { return out_; }
  bool console_is_terminal() override;
  long read_stdin(char* buf, std::size_t cap) override;
  bool open_listing() override;
  int write_listing(const char* data, std::size_t n) override;
  bool open_source(const std::string& name) override;
  long read_source(char* buf, std::size_t cap) override;
  long long now_ms() override;

 private:
  long read_fd(int fd, char* buf, std::size_t cap);

  const volatile std::sig_atomic_t* interrupt_;
  FdSink out_{1};
  int listing_fd_ = -1;
  int source_fd_ = -1;
};

}  // namespace pl0

// driver/output.h: what a session's output may pass through on its way to
// the platform's console (SessionOptions): a filter that keeps only the
// values the program stores, for pl0run -q and for grading, and the output
// limit. Both are sinks in front of another sink.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/console.h"

namespace pl0 {

// Passes on only the lines of digits, with an optional sign, that follow
// the line "START PL/0": the values the program stores, each with its line
// end. No other line of a run has that shape.
class StoredValues : public Sink {
 public:
  explicit StoredValues(Sink& next) : next_(next) {}
  int write(const char* data, std::size_t n) override;

 private:
  static constexpr std::size_t LINE_HELD = 16;  // more than any value needs
  static bool is_value(std::string_view s);
  Sink& next_;
  bool started_ = false;
  std::string line_;
};

// Passes on at most limit bytes (0: no limit). The write that would pass
// the limit writes the part up to it and answers STATUS_OUTPUT_LIMIT; the
// console writes nothing after a failed write.
class OutputLimit : public Sink {
 public:
  OutputLimit(Sink& next, unsigned long long limit) : next_(next), limit_(limit) {}
  int write(const char* data, std::size_t n) override;

 private:
  Sink& next_;
  unsigned long long limit_;
  unsigned long long written_ = 0;
};

}  // namespace pl0

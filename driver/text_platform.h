// driver/text_platform.h: the world of a compile or a run inside another
// program (the grader, the language server, the playground): the source
// file is a text held in memory, there is no standard input, the listing
// goes nowhere unless the one who uses it keeps it, and the clock stands
// still, so the console writes only when its buffer is full or at the end.
// What the console is stays the user's to say.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "base/platform.h"

namespace pl0 {

class TextPlatform : public Platform {
 public:
  // text must outlive the platform, or be given again before the next read.
  explicit TextPlatform(std::string_view text = {}) : text_(text) {}
  void set_text(std::string_view text) {
    text_ = text;
    pos_ = 0;
  }

  bool console_is_terminal() override { return false; }
  long read_stdin(char* /*buf*/, std::size_t /*cap*/) override { return 0; }
  int open_listing() override { return 0; }
  int write_listing(const char* /*data*/, std::size_t /*n*/) override { return 0; }
  // Every name opens the one text, from its start.
  int open_source(const std::string& /*name*/) override {
    pos_ = 0;
    return 0;
  }
  long read_source(char* buf, std::size_t cap) override {
    std::size_t n = std::min(cap, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  long long now_ms() override { return 0; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace pl0

#include "driver/output.h"

#include "base/status.h"

namespace pl0 {

int StoredValues::write(const char* data, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    char c = data[k];
    if (c != '\n') {
      if (line_.size() < LINE_HELD) line_ += c;
      continue;
    }
    if (started_ && is_value(line_)) {
      out += line_;
      out += '\n';
    } else if (line_ == "START PL/0") {
      started_ = true;
    }
    line_.clear();
  }
  return out.empty() ? 0 : next_.write(out.data(), out.size());
}

bool StoredValues::is_value(const std::string& s) {
  std::size_t k = !s.empty() && s[0] == '-' ? 1 : 0;
  if (k == s.size() || s.size() >= LINE_HELD) return false;
  for (; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

int OutputLimit::write(const char* data, std::size_t n) {
  if (limit_ == 0 || n <= limit_ - written_) {
    written_ += n;
    return next_.write(data, n);
  }
  std::size_t room = static_cast<std::size_t>(limit_ - written_);
  written_ = limit_;
  int status = room > 0 ? next_.write(data, room) : 0;
  return status != 0 ? status : STATUS_OUTPUT_LIMIT;
}

}  // namespace pl0

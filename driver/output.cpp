#include "driver/output.h"

#include <algorithm>
#include <cstring>

#include "base/status.h"

namespace pl0 {

// The value lines that follow each other go on in one piece, straight from
// data; only a line begun in an earlier write is held, at most LINE_HELD
// characters of it.
int StoredValues::write(const char* data, std::size_t n) {
  const char* const end = data + n;
  const char* run = nullptr;  // the first of the value lines not passed on yet
  auto pass_run = [&](const char* upto) {
    int status = run != nullptr ? next_.write(run, static_cast<std::size_t>(upto - run)) : 0;
    run = nullptr;
    return status;
  };
  for (const char* p = data; p < end;) {
    const char* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (nl == nullptr) {
      int status = pass_run(p);
      line_.append(p, std::min(static_cast<std::size_t>(end - p), LINE_HELD - line_.size()));
      return status;
    }
    std::size_t length = static_cast<std::size_t>(nl - p);
    if (!line_.empty()) {  // the end of a line begun before
      line_.append(p, std::min(length, LINE_HELD - line_.size()));
      int status = 0;
      if (started_ && is_value(line_)) {
        line_ += '\n';
        status = next_.write(line_.data(), line_.size());
      } else if (line_ == "START PL/0") {
        started_ = true;
      }
      line_.clear();
      if (status != 0) return status;
    } else if (started_ && is_value(std::string_view(p, length))) {
      if (run == nullptr) run = p;
    } else {
      if (int status = pass_run(p); status != 0) return status;
      if (std::string_view(p, length) == "START PL/0") started_ = true;
    }
    p = nl + 1;
  }
  return pass_run(end);
}

bool StoredValues::is_value(std::string_view s) {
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

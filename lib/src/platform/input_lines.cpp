#include "platform/input_lines.h"

#include <cstring>

#include "platform/pipes.h"

namespace clipmora {

std::optional<std::string> InputLineReader::next_line() {
  for (;;) {
    const char* begin = buffer_.data() + start_;
    std::size_t pending = buffer_.size() - start_;
    if (const void* found = std::memchr(begin + scanned_, '\n', pending - scanned_)) {
      std::size_t length = static_cast<const char*>(found) - begin;
      std::string line(begin, length);
      start_ += length + 1;
      scanned_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned_ = pending;
    if (ended_) {
      if (pending == 0) return std::nullopt;
      std::string last(begin, pending);
      buffer_.clear();
      start_ = scanned_ = 0;
      return last;
    }
    buffer_.erase(0, start_);
    start_ = 0;
    std::size_t kept = buffer_.size();
    buffer_.resize(kept + kReadSize);
    auto got = read_some(fd_, buffer_.data() + kept, kReadSize);
    if (!got) {
      buffer_.clear();  // a read error ends the input where it is
      scanned_ = 0;
      ended_ = true;
      continue;
    }
    buffer_.resize(kept + *got);
    if (*got == 0) ended_ = true;
  }
}

}  // namespace clipmora

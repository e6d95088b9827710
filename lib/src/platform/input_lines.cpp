/*
 * Splits a descriptor's bytes into lines kept in one buffer: next_line looks for a line feed past
 * the bytes already scanned, and only when none is there calls read_more, which waits on the
 * interrupt descriptor, drops consumed bytes and appends one read.
 */
#include "platform/input_lines.h"

#include <cstring>

#include "platform/pipes.h"

namespace clipmora {

std::optional<std::string> InputLineReader::next_line() {
  for (;;) {
    const char* begin = buffer_.data() + start_;
    std::size_t pending = buffer_.size() - start_;
    // Starting at scanned_ means a long line gathered over many reads is never searched again from
    // its beginning.
    if (const void* found = std::memchr(begin + scanned_, '\n', pending - scanned_)) {
      std::size_t length = static_cast<const char*>(found) - begin;
      std::string line(begin, length);
      start_ += length + 1;
      scanned_ = 0;
      // Example: a 3 MiB line left over 1 MiB of capacity, so the taken bytes are erased and the
      // spare room released.
      if (buffer_.capacity() > kKeptCapacity) {
        buffer_.erase(0, start_);
        start_ = 0;
        buffer_.shrink_to_fit();
      }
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
    if (!read_more()) {
      buffer_.clear();  // a read error or an interruption ends the input where it is
      start_ = scanned_ = 0;
      ended_ = true;
    }
  }
}

bool InputLineReader::read_more() {
  auto readable = wait_readable_unless_interrupted(fd_, interrupt_fd_);
  if (!readable || !*readable) return false;
  buffer_.erase(0, start_);
  start_ = 0;
  std::size_t kept = buffer_.size();
  buffer_.resize(kept + kReadSize);
  auto got = read_some(fd_, buffer_.data() + kept, kReadSize);
  if (!got) return false;
  buffer_.resize(kept + *got);
  if (*got == 0) ended_ = true;
  return true;
}

}  // namespace clipmora

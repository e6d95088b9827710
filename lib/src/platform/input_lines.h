#pragma once

// Lines read from a descriptor (the engine's requests on its standard input,
// the engine's output as the shell reads it): up to a line feed, which is
// removed with one carriage return before it. What follows the last line feed
// still forms a line. Lines are collected whole, however long, through reads
// of 8 KiB.

#include <optional>
#include <string>

namespace clipmora {

class InputLineReader {
 public:
  explicit InputLineReader(int fd) : fd_(fd) {}

  // The next line; nothing at the end of input or on a read error.
  std::optional<std::string> next_line();

 private:
  static constexpr std::size_t kReadSize = 8 * 1024;

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins in buffer_
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
  bool ended_ = false;
};

}  // namespace clipmora

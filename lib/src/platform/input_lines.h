#pragma once

// Lines read from a descriptor (the engine's requests on its standard input,
// the engine's output as the shell reads it): up to a line feed, which is
// removed with one carriage return before it. What follows the last line feed
// still forms a line. Lines are collected whole, however long, through reads
// of 8 KiB. The input can also be ended from outside: once its interrupt
// descriptor is readable, no further byte is read and a line not yet
// complete is dropped.

#include <optional>
#include <string>

namespace clipmora {

class InputLineReader {
 public:
  // `interrupt_fd`: -1 for none.
  explicit InputLineReader(int fd, int interrupt_fd = -1) : fd_(fd), interrupt_fd_(interrupt_fd) {}

  // The next line; nothing at the end of input, on a read error or once
  // the input was interrupted.
  std::optional<std::string> next_line();

 private:
  static constexpr std::size_t kReadSize = 8 * 1024;
  // More room than this is given back once the long line that needed it has
  // been taken out.
  static constexpr std::size_t kKeptCapacity = 1024 * 1024;

  // Reads the next bytes; false when the input has ended.
  bool read_more();

  int fd_;
  int interrupt_fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins in buffer_
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
  bool ended_ = false;
};

}  // namespace clipmora

#pragma once

// Pipes and whole reads and writes on descriptors. Every descriptor made here
// is close-on-exec, so no child process inherits it by accident.

#include <cstddef>
#include <string_view>

#include "core/result.h"
#include "platform/unique_fd.h"

namespace clipmora {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Fails with the operating system's error text.
Result<Pipe> open_pipe();

// Reads what is available, up to `size` bytes, waiting for at least one;
// 0 at the end of input. Fails with the operating system's error text.
Result<std::size_t> read_some(int fd, char* buffer, std::size_t size);

// Waits until `fd` can be read without waiting (data, its end or an error)
// or `interrupt_fd` is readable: false once `interrupt_fd` is readable (it
// is looked at first), else true. Fails with the operating system's error
// text.
Result<bool> wait_readable_unless_interrupted(int fd, int interrupt_fd);

// Writes every byte, retrying short writes. Fails with the operating
// system's error text (a closed pipe included).
Status write_all(int fd, std::string_view bytes);

}  // namespace clipmora

/*
 * Thin wrappers over pipe, read, poll and write that retry on EINTR and turn any other errno into
 * the system's error text.
 */
#include "platform/pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error_text.h"

namespace clipmora {

Result<Pipe> open_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<std::size_t> read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(system_error_text(errno));
  }
}

Result<bool> wait_readable_unless_interrupted(int fd, int interrupt_fd) {
  // The interrupt descriptor is checked alone, so when both are ready the interruption wins; poll
  // ignores a negative descriptor, so -1 means none.
  pollfd watched[2] = {{interrupt_fd, POLLIN, 0}, {fd, POLLIN, 0}};
  while (::poll(watched, 2, -1) < 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  return watched[0].revents == 0;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    // A short write leaves the rest for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace clipmora

/*
 * Prepares descriptors 0 to 2 at start-up and moves the protocol output off descriptor 1.
 * Diagnostics are then written to descriptor 2.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/pipes.h"

namespace clipmora {

void open_missing_standard_streams() {
  for (int fd : {kStandardInputFd, kStandardOutputFd, kStandardErrorFd}) {
    // F_GETFD fails on a closed descriptor; an open one is left as it is.
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free number is taken: this one, as the lower ones are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int take_protocol_output() {
  // Asking for the lowest number of 3 or above keeps the duplicate clear of the standard streams.
  const int protocol = ::fcntl(kStandardOutputFd, F_DUPFD_CLOEXEC, kStandardErrorFd + 1);
  if (protocol < 0) return kStandardOutputFd;
  ::dup2(kStandardErrorFd, kStandardOutputFd);
  return protocol;
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

void write_standard_error(std::string_view text) { (void)write_all(kStandardErrorFd, text); }

}  // namespace clipmora

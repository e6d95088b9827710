#include "platform/termination_signals.h"

#include <signal.h>

#include <thread>

#include "platform/pipes.h"

namespace clipmora {

Result<UniqueFd> watch_termination_signals() {
  auto pipe = open_pipe();
  if (!pipe) return pipe.failure();
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, write_end = std::move(pipe->write_end)] {
    // Only the first signal is reported; later ones are taken and ignored.
    for (bool reported = false;;) {
      int taken = 0;
      if (sigwait(&signals, &taken) != 0 || reported) continue;
      // The write end stays open, so the byte stays unread and the read end readable.
      (void)write_all(write_end.get(), "x");
      reported = true;
    }
  }).detach();
  return std::move(pipe->read_end);
}

}  // namespace clipmora

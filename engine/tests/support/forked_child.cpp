/*
 * Runs a function in a forked child and gives its exit code, or none when the fork fails, the
 * child dies by a signal or it runs past 30 s.
 */
#include "support/forked_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace clipmora::testing {

std::optional<int> exit_status_in_forked_child(const std::function<int()>& body) {
  // Flushing stdio first keeps output buffered before the fork from being written again by a child
  // that flushes its copy.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  if (child < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace clipmora::testing

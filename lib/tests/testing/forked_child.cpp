/*
 * Runs a function in a forked child and returns its exit status, waiting through `eventually` and
 * killing a child that does not end in time.
 */
#include "testing/forked_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "testing/waiting.h"

namespace clipmora::testing {

std::optional<int> exit_status_in_forked_child(const std::function<int()>& body) {
  // Flushing every stdio stream before the fork keeps buffered output from being written twice,
  // once by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  if (child < 0) return std::nullopt;
  int status = 0;
  if (!eventually([&] { return ::waitpid(child, &status, WNOHANG) != 0; })) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace clipmora::testing

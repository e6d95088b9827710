/*
 * Starts shell processes that spin forever through posix_spawnp, which looks sh up in PATH, and
 * records their pids; stop kills each recorded one with SIGKILL, then waits for each.
 */
#include "testing/busy_loops.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>

extern char** environ;

namespace clipmora::testing {

BusyLoops::BusyLoops(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    char shell[] = "sh";
    char option[] = "-c";
    char loop[] = "while :; do :; done";
    char* arguments[] = {shell, option, loop, nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, shell, nullptr, nullptr, arguments, environ);
    if (error != 0) {
      // The loops already started are ended here, because a constructor that throws never reaches
      // the destructor.
      stop();
      throw std::runtime_error("a busy loop did not start: error " + std::to_string(error));
    }
    pids_.push_back(pid);
  }
}

BusyLoops::~BusyLoops() { stop(); }

void BusyLoops::stop() {
  for (const int pid : pids_) ::kill(pid, SIGKILL);
  for (const int pid : pids_) ::waitpid(pid, nullptr, 0);
  pids_.clear();
}

}  // namespace clipmora::testing

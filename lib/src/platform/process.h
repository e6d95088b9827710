#pragma once

// Child processes. Every child is tied to the process that started it: it
// is killed when its parent ends (however it ends), when its ChildProcess is
// dropped while it still runs, and when the stop token of a wait on it is
// triggered; only a child started to outlive its parent (the file manager)
// is not. A child never inherits a descriptor of its parent: its standard
// streams are the null device or pipes of its own, and everything else is
// closed on exec.

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/unique_fd.h"

namespace clipmora {

enum class StdioMode { null_device, pipe };

struct ProcessCommand {
  // A path (it holds a "/"), or a bare name found through this process's PATH.
  std::string program;
  std::vector<std::string> arguments;
  // When set, the child's PATH in place of this process's.
  std::optional<std::string> path_variable;
  StdioMode standard_input = StdioMode::null_device;
  StdioMode standard_output = StdioMode::null_device;
  StdioMode standard_error = StdioMode::null_device;
  // A program the user works with, meant to run on after its parent has
  // gone: it gets a session of its own and is not killed when the parent ends.
  bool outlives_parent = false;
  // The child leads a process group of its own, and killing it (kill(), a
  // stop, a dropped ChildProcess) kills the whole group: the processes it
  // started go with it. Without it only the child itself is killed.
  bool own_process_group = false;
};

struct ProcessExit {
  // Exit status when the child exited; -1 when a signal ended it.
  int exit_code = -1;
  // The ending signal, 0 when the child exited.
  int signal = 0;

  bool succeeded() const { return signal == 0 && exit_code == 0; }
};

class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills and reaps a child that still runs.
  ~ChildProcess();

  int pid() const { return pid_; }
  // The parent's ends of the pipes asked for (closed descriptors otherwise):
  // the child's standard input to write to, its output and error to read.
  UniqueFd& standard_input() { return standard_input_; }
  UniqueFd& standard_output() { return standard_output_; }
  UniqueFd& standard_error() { return standard_error_; }

  // Waits until the child has ended. A stop request kills the child; the
  // wait then answers once it has gone.
  Result<ProcessExit> wait(std::stop_token stop);
  // Waits at most `timeout`; nothing when the child is still running.
  Result<std::optional<ProcessExit>> wait_for(std::chrono::milliseconds timeout);
  // Ends the child at once (SIGKILL); nothing happens once it has been reaped.
  // A child in its own process group takes its group with it once it has
  // ended, just before it is reaped. Safe to call from another thread while
  // a wait runs.
  void kill();

 private:
  friend Result<ChildProcess> start_process(const ProcessCommand& command);
  ChildProcess(int pid, UniqueFd pidfd, bool own_process_group)
      : pid_(pid), pidfd_(std::move(pidfd)), own_process_group_(own_process_group) {}
  Result<ProcessExit> reap();

  int pid_ = -1;
  UniqueFd pidfd_;
  bool own_process_group_ = false;
  // Set by kill(): the group is killed just before the child is reaped,
  // while the ended child, not yet reaped, keeps the group's id (its own)
  // from being given to another process.
  std::atomic<bool> kill_requested_{false};
  UniqueFd standard_input_;
  UniqueFd standard_output_;
  UniqueFd standard_error_;
  std::optional<ProcessExit> exit_;
};

// The name of a signal that ended a child ("SIGKILL"); its number for one
// the system does not name.
std::string signal_name(int signal);

// Starts the command. Fails with the operating system's error text, also
// when the program cannot be found or run.
Result<ChildProcess> start_process(const ProcessCommand& command);

// Whether start_process finds `program` (a ProcessCommand's program): a path
// naming a regular file, or a bare name that is a regular file in a folder
// of this process's PATH. Whether the file may be run is left to the start.
bool program_found(const std::string& program);

// Lets a started child run on by itself (a program the user works with, such
// as the file manager, started with `outlives_parent`): nothing waits for it
// or kills it when it is dropped, and a background thread collects its exit.
void let_child_run(ChildProcess child);

}  // namespace clipmora

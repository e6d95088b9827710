#pragma once

// One run of a program with a window (the window test application, the
// shell) as a child process: its output lines gathered as they come, waits
// with deadlines.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testing/waiting.h"

namespace clipmora::testing {

class ProgramRun {
 public:
  // Starts the command with its standard output and error piped to the run;
  // the program is killed when the run goes.
  explicit ProgramRun(ProcessCommand command);
  ~ProgramRun();

  bool started() const { return child_.has_value(); }
  const std::string& start_error() const { return start_error_; }
  int pid() const { return child_->pid(); }

  // The first output line at index `from` or later that starts with
  // `prefix`, waiting at most `deadline` for it; its index goes to `index`.
  std::optional<std::string> wait_for_line(const std::string& prefix,
                                           std::chrono::milliseconds deadline = kPatience,
                                           std::size_t from = 0, std::size_t* index = nullptr);
  std::vector<std::string> lines() const;
  std::string error_text() const;
  // Waits at most `deadline` for the process to end.
  std::optional<ProcessExit> wait_for_exit(std::chrono::milliseconds deadline = kPatience);

 private:
  void read_stream(int fd, bool is_output);

  std::optional<ChildProcess> child_;
  std::string start_error_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string partial_;
  std::string error_text_;
  std::thread output_reader_;
  std::thread error_reader_;
};

}  // namespace clipmora::testing

/*
 * Fakes the tool runner for tests: scripts_, set by script and remove, decides at each start
 * whether a program runs its body under /bin/sh, fails to start, or runs as named. Each start and
 * each shown folder is recorded for later reading, and one mutex guards every member.
 */
#include "support/fake_tools.h"

namespace clipmora::testing {

void FakeTools::script(const std::string& program, std::string body) {
  std::lock_guard lock(mutex_);
  scripts_[program] = std::move(body);
}

void FakeTools::remove(const std::string& program) {
  std::lock_guard lock(mutex_);
  // A stored empty optional, unlike an absent key, marks the program missing until script replaces
  // it.
  scripts_[program] = std::nullopt;
}

void FakeTools::break_file_manager(std::string cause) {
  std::lock_guard lock(mutex_);
  file_manager_failure_ = std::move(cause);
}

Result<ChildProcess> FakeTools::start(const ToolRun& run) const {
  ProcessCommand command{run.program, run.arguments, std::nullopt, StdioMode::null_device, run.standard_output,
                         run.standard_error};
  command.own_process_group = run.own_process_group;
  {
    std::lock_guard lock(mutex_);
    // The name is recorded before the lookup, so a missing program still appears in
    // started_programs.
    started_.push_back(run.program);
    if (auto found = scripts_.find(run.program); found != scripts_.end()) {
      if (!found->second) return fail("No such file or directory");
      command.program = "/bin/sh";
      // After -c, the program's name becomes $0, so the run's own arguments arrive as $1 onwards.
      command.arguments = {"-c", *found->second, run.program};
      command.arguments.insert(command.arguments.end(), run.arguments.begin(), run.arguments.end());
    }
  }
  return start_process(command);
}

Status FakeTools::open_in_file_manager(const std::filesystem::path& folder) const {
  std::lock_guard lock(mutex_);
  if (file_manager_failure_) return fail(*file_manager_failure_);
  opened_.push_back(folder);
  return {};
}

std::vector<std::filesystem::path> FakeTools::opened_folders() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> FakeTools::started_programs() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace clipmora::testing

#pragma once

// An in-code stand-in for the external tools. A tool given a script runs
// that shell script (with the run's arguments as "$@"); a tool marked as
// missing cannot start; any other tool runs from the system's path, as the
// engine would run it. The file manager is never started: the folders it
// would show are recorded.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/tool_runner.h"

namespace clipmora::testing {

class FakeTools final : public ToolRunner {
 public:
  // `program` runs `body` under /bin/sh from now on.
  void script(const std::string& program, std::string body);
  // `program` fails to start from now on, with the cause "No such file or directory".
  void remove(const std::string& program);
  // The file manager fails to start from now on, with this cause.
  void break_file_manager(std::string cause);

  Result<ChildProcess> start(const ToolRun& run) const override;
  Status open_in_file_manager(const std::filesystem::path& folder) const override;

  // Every folder shown so far, in order.
  std::vector<std::filesystem::path> opened_folders() const;
  // The programs started so far, in order.
  std::vector<std::string> started_programs() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> scripts_;  // none: missing
  std::optional<std::string> file_manager_failure_;
  mutable std::vector<std::filesystem::path> opened_;
  mutable std::vector<std::string> started_;
};

}  // namespace clipmora::testing

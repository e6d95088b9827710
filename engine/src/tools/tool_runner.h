#pragma once

// How the engine starts external tools (ffmpeg, ffprobe, the file manager).
// Every run goes through a ToolRunner, so that a test can put an in-code
// fake in place of the real programs.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/process.h"
#include "tools/installed_tool_dirs.h"

namespace clipmora {

// One run of a tool: the program's bare name ("ffmpeg") or a path, its
// arguments, and which of its output streams the engine reads. The child's
// standard input is always the null device.
struct ToolRun {
  std::string program;
  std::vector<std::string> arguments;
  StdioMode standard_output = StdioMode::null_device;
  StdioMode standard_error = StdioMode::null_device;
  // The tool runs in a process group of its own, so that killing it (at a
  // time limit, on a stop) also kills every process it has started.
  bool own_process_group = false;
};

class ToolRunner {
 public:
  virtual ~ToolRunner() = default;

  // Starts the run; the child belongs to the caller (see ChildProcess).
  // Fails with the operating system's cause when it cannot start.
  virtual Result<ChildProcess> start(const ToolRun& run) const = 0;

  // Shows `folder` in the desktop's file manager, which runs on by itself.
  // Fails with the cause, naming the program, when the file manager cannot
  // be found or started.
  virtual Status open_in_file_manager(const std::filesystem::path& folder) const = 0;
};

// The engine's runner: a tool installed by the engine is preferred to one on
// the system's path (see new_tool_command); the file manager is "xdg-open"
// (of xdg-utils), and its failures read "không tìm thấy chương trình
// xdg-open (cần cài gói xdg-utils)" or "không chạy được xdg-open: {}" with
// the system's cause.
class InstalledToolRunner final : public ToolRunner {
 public:
  explicit InstalledToolRunner(const InstalledToolDirs& tool_dirs) : tool_dirs_(tool_dirs) {}

  Result<ChildProcess> start(const ToolRun& run) const override;
  Status open_in_file_manager(const std::filesystem::path& folder) const override;

 private:
  const InstalledToolDirs& tool_dirs_;
};

}  // namespace clipmora

#pragma once

// Installing the engine's external tools (FFmpeg) from the component index
// into <data folder>/tools/<id>, recording them in tools/installed.json and
// reloading the tool folders, so that the next tool run finds them.

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "components/component_installation.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "tools/installed_tool_dirs.h"
#include "tools/tool_runner.h"

namespace clipmora {

// The folder of the tool's programs: the install folder joined with the
// component's `binDir`, or the install folder itself when `binDir` is absent
// or ".".
std::filesystem::path installed_tool_folder(const Component& component, const std::filesystem::path& install_folder);

class ToolInstaller {
 public:
  ToolInstaller(const EngineDirectories& directories, ComponentInstaller& installer, InstalledToolDirs& tool_dirs,
                const ToolRunner& tools)
      : directories_(directories), installer_(installer), tool_dirs_(tool_dirs), tools_(tools) {}

  // Fetches the component index (its message is the failure) and installs
  // each "ffmpeg" entry of its tools that is due: with `ids`, when one of
  // them is "ffmpeg"; without, when the installed version differs from the
  // entry's, or when nothing is installed and no working FFmpeg is found.
  // An installation that finds the entry's version installed once it has
  // the component's locks (another request installed it meanwhile) is not
  // repeated, except when `ids` asked for it and no other installation was
  // under way when it asked. After each one the
  // tool is recorded and the tool folders reloaded; the first failure ends
  // the walk.
  Status install_tools(const std::optional<std::vector<std::string>>& ids,
                             const DownloadProgressCallback& progress, std::stop_token stop);

  // Sets the entry of `id` in tools/installed.json (the other entries stay;
  // an unreadable file counts as empty) and replaces the file in one step.
  // One recording at a time. Fails with "Không ghi được danh sách công cụ: {}".
  Status record_installed_tool(const std::string& id, const std::string& version,
                                     const std::filesystem::path& tool_folder);

 private:
  const EngineDirectories& directories_;
  ComponentInstaller& installer_;
  InstalledToolDirs& tool_dirs_;
  const ToolRunner& tools_;
  std::mutex installed_file_mutex_;
};

}  // namespace clipmora

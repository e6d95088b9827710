#pragma once

// The installed tools: tools/installed.json in the data folder, and the
// list of their program folders that the tool launcher puts first.

#include <filesystem>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "formats/installed_tools.h"

namespace clipmora {

// The installed tools' program folders, in ascending component id order;
// every folder existed when the list was built. Read by every tool run,
// replaced after an installation.
class InstalledToolDirs {
 public:
  std::vector<std::filesystem::path> snapshot() const;
  void replace(std::vector<std::filesystem::path> folders);

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// The tools listed in installed.json by component id; a missing, unreadable
// or invalid file reads as none.
std::map<std::string, InstalledTool> read_installed_tools(const std::filesystem::path& data_dir);

// Rebuilds the list from installed.json, keeping the folders that exist.
// Never fails.
void load_tool_directories(const std::filesystem::path& data_dir, InstalledToolDirs& tool_dirs);

}  // namespace clipmora

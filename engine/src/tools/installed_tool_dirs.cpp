/*
 * Keeps the installed tools' program folders behind a reader–writer lock and rebuilds the list
 * from installed.json. load_tool_directories keeps only the folders that exist at that moment and
 * swaps in the whole list with one replace, so snapshot returns either the old list or the new
 * one, never a mix.
 */
#include "tools/installed_tool_dirs.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace clipmora {

std::vector<std::filesystem::path> InstalledToolDirs::snapshot() const {
  // A shared lock lets many tool runs copy the list at once; the copy does not change when replace
  // runs later.
  std::shared_lock lock(mutex_);
  return folders_;
}

void InstalledToolDirs::replace(std::vector<std::filesystem::path> folders) {
  std::unique_lock lock(mutex_);
  folders_ = std::move(folders);
}

std::map<std::string, InstalledTool> read_installed_tools(const std::filesystem::path& data_dir) {
  auto text = read_file_bytes(data_dir / "tools" / "installed.json");
  if (!text) return {};
  auto document = read_json_text<InstalledTools>(*text);
  if (!document) return {};
  return std::move(document->tools);
}

void load_tool_directories(const std::filesystem::path& data_dir, InstalledToolDirs& tool_dirs) {
  std::vector<std::filesystem::path> folders;
  // std::map iterates in ascending id order, which gives the list its order.
  for (const auto& [id, tool] : read_installed_tools(data_dir)) {
    std::error_code error;
    if (std::filesystem::is_directory(tool.bin_dir, error)) folders.emplace_back(tool.bin_dir);
  }
  tool_dirs.replace(std::move(folders));
}

}  // namespace clipmora

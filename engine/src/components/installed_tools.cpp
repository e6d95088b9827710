/*
 * Reads the tools list from <data_dir>/tools/installed.json and publishes its existing bin folders
 * through one process-wide list guarded by a reader-writer lock. Any read or parse failure gives
 * an empty list rather than an error.
 */
#include "components/installed_tools.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "formats/json_value.h"
#include "platform/files.h"

namespace clipmora {
namespace {

// Reads the text of installed.json: an object whose optional `tools` maps
// component ids to {version, binDir} (each record also as a two-element
// array); unknown members are skipped. Nothing when the text is not such a
// document. A small reader over the generic value.
std::optional<InstalledTools> parse_installed_tools(const std::string& text) {
  JsonValue document = JsonValue::parse(text, nullptr, false);
  JsonValue tools;
  if (document.is_object()) {
    if (auto found = document.find("tools"); found != document.end()) tools = *found;
  } else if (document.is_array() && document.size() <= 1) {
    if (!document.empty()) tools = document[0];
  } else {
    return std::nullopt;
  }
  InstalledTools result;
  // A missing or null tools member means no tools, not a failure.
  if (tools.is_null()) return result;
  if (!tools.is_object()) return std::nullopt;
  for (auto& [id, record] : tools.items()) {
    JsonValue version;
    JsonValue bin_dir;
    if (record.is_object()) {
      if (auto found = record.find("version"); found != record.end()) version = *found;
      if (auto found = record.find("binDir"); found != record.end()) bin_dir = *found;
    } else if (record.is_array() && record.size() == 2) {
      version = record[0];
      bin_dir = record[1];
    }
    // One bad record rejects the whole document, and read_installed_tools turns that into an empty
    // list. This includes a record that is neither an object nor a two-element array, since its
    // fields then stay null.
    if (!version.is_string() || !bin_dir.is_string()) return std::nullopt;
    result[id] = InstalledTool{version.get<std::string>(), bin_dir.get<std::string>()};
  }
  return result;
}

}  // namespace

std::vector<std::filesystem::path> InstalledToolDirs::snapshot() const {
  // Readers share the lock and each gets its own copy, so a later replace does not change a
  // snapshot already taken.
  std::shared_lock lock(mutex_);
  return folders_;
}

void InstalledToolDirs::replace(std::vector<std::filesystem::path> folders) {
  std::unique_lock lock(mutex_);
  folders_ = std::move(folders);
}

InstalledToolDirs& installed_tool_dirs() {
  // A function-local static, created on first use with thread-safe initialization.
  static InstalledToolDirs dirs;
  return dirs;
}

InstalledTools read_installed_tools(const std::filesystem::path& data_dir) {
  auto text = read_file_bytes(data_dir / "tools" / "installed.json");
  if (!text) return {};
  return parse_installed_tools(*text).value_or(InstalledTools{});
}

void load_tool_directories(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> folders;
  for (const auto& [id, tool] : read_installed_tools(data_dir)) {
    std::error_code error;
    // Folders that are missing or cannot be checked are left out; the error_code overload keeps
    // is_directory from throwing.
    if (std::filesystem::is_directory(tool.bin_dir, error)) folders.emplace_back(tool.bin_dir);
  }
  // The list is swapped in whole, so snapshot callers see either the old list or the new one.
  installed_tool_dirs().replace(std::move(folders));
}

}  // namespace clipmora

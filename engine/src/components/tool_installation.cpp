/*
 * Installs or updates the FFmpeg tool from the component index and records it in
 * tools/installed.json under the data folder. install_tools decides for each ffmpeg entry whether
 * an install is due and hands the installation to ComponentInstaller. It records the result and
 * then reloads the tool directories. record_installed_tool serialises writes to the list with a
 * mutex and replaces the file in one step.
 */
#include "components/tool_installation.h"

#include <algorithm>

#include "components/setup_check.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/atomic_replace.h"

namespace clipmora {
namespace {

constexpr std::string_view kFfmpegId = "ffmpeg";

std::optional<std::string> installed_version(const std::filesystem::path& data_dir, const std::string& id) {
  const auto installed = read_installed_tools(data_dir);
  auto entry = installed.find(id);
  if (entry == installed.end()) return std::nullopt;
  return entry->second.version;
}

}  // namespace

std::filesystem::path installed_tool_folder(const Component& component, const std::filesystem::path& install_folder) {
  // A missing bin_dir, or one of ".", means the executables lie at the top of the install folder.
  if (!component.bin_dir || *component.bin_dir == ".") return install_folder;
  return install_folder / *component.bin_dir;
}

Status ToolInstaller::install_tools(const std::optional<std::vector<std::string>>& ids,
                                          const DownloadProgressCallback& progress, std::stop_token stop) {
  auto index = installer_.client().fetch_component_index(stop);
  if (!index) return index.failure();
  const auto installed = read_installed_tools(directories_.data_dir);
  const std::filesystem::path tools_folder = directories_.data_dir / "tools";

  for (const Component& component : index->tools) {
    // Only the ffmpeg entry is handled; other tools in the index are skipped.
    if (component.id != kFfmpegId) continue;
    bool due = false;
    // An explicit id list forces the install when it names ffmpeg. Otherwise a recorded install is
    // due only on a version change, and an unrecorded one only when no working ffmpeg is found.
    if (ids) {
      due = std::find(ids->begin(), ids->end(), kFfmpegId) != ids->end();
    } else if (auto entry = installed.find(component.id); entry != installed.end()) {
      due = entry->second.version != component.version;
    } else {
      due = !ffmpeg_component_runs(tools_, component.id, stop);
    }
    if (!due) continue;

    const std::filesystem::path install_folder = tools_folder / component.id;
    // Another installation of this FFmpeg may have ended since the decision:
    // its version is not installed again, unless asked for by `ids` and
    // installed before this request came.
    auto still_needed = [&](bool waited) {
      // Example: with ids given and no wait, the install runs even at the same version; after
      // waiting, it runs only if the recorded version still differs.
      return (ids && !waited) || installed_version(directories_.data_dir, component.id) != component.version;
    };
    auto record = [&]() -> Status {
      auto recorded =
          record_installed_tool(component.id, component.version, installed_tool_folder(component, install_folder));
      // Reloaded only after a successful record, so tool_dirs_ matches the list just written.
      if (recorded) load_tool_directories(directories_.data_dir, tool_dirs_);
      return recorded;
    };
    auto done = installer_.install(component, install_folder, tools_folder / "download", progress, stop, still_needed,
                                   record);
    if (!done) return done.failure();
  }
  return {};
}

Status ToolInstaller::record_installed_tool(const std::string& id, const std::string& version,
                                                  const std::filesystem::path& tool_folder) {
  const std::string folder_text = tool_folder.string();
  // The list stores the folder as text, so a path that is not UTF-8 is refused before anything is
  // written.
  if (!is_valid_utf8(folder_text)) {
    return fail(fill_message("Không ghi được danh sách công cụ: {}", {"đường dẫn không phải văn bản UTF-8"}));
  }
  // The read, change and write happen under one lock, so two records made at once on this
  // installer cannot drop each other's entry.
  std::lock_guard lock(installed_file_mutex_);
  InstalledTools document{read_installed_tools(directories_.data_dir)};
  document.tools[id] = InstalledTool{version, folder_text};
  const std::filesystem::path target = directories_.data_dir / "tools" / "installed.json";
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return fail(fill_message("Không ghi được danh sách công cụ: {}", {error.message()}));
  constexpr std::string_view kNotWritten = "Không ghi được danh sách công cụ: {}";
  return replace_file_atomically(target, write_pretty_json(document),
                                 {.create = kNotWritten, .write = kNotWritten, .rename = kNotWritten});
}

}  // namespace clipmora

/*
 * Resolves a folder (the storage root, its logs subfolder, or a project folder created on demand)
 * and hands it to xdg-open as a child process that is left to run. Each opener first resolves its
 * path and returns that step's failure unchanged. Only open_in_explorer checks that the folder
 * exists and starts the tool.
 */
#include "storage/folder_opener.h"

#include <system_error>

#include "components/tool_launcher.h"
#include "rpc/message_format.h"
#include "storage/path_text.h"
#include "storage/project_folders.h"
#include "storage/storage_root.h"

namespace clipmora {

EngineStatus open_in_explorer(const std::filesystem::path& folder) {
  std::error_code error;
  // An error from the check, such as a denied permission, makes is_directory false, so it is
  // reported as a missing folder.
  if (!std::filesystem::is_directory(folder, error)) {
    return fail(fill_message("Thư mục không tồn tại: {}", {path_text(folder)}));
  }
  ProcessCommand command = new_tool_command("xdg-open");
  command.arguments.push_back(folder.string());
  auto started = start_process(command);
  if (!started) return fail(fill_message("Không mở được thư mục: {}", {started.error()}));
  // Returns as soon as the tool has started, so a file manager that fails afterwards is not
  // reported.
  let_child_run(std::move(*started));
  return {};
}

EngineStatus open_storage_root(const EngineDirectories& directories) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  return open_in_explorer(*root);
}

EngineStatus open_logs_folder(const EngineDirectories& directories) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  // The logs folder is not created here; when it is missing, open_in_explorer fails with the
  // missing-folder message.
  return open_in_explorer(*root / "logs");
}

EngineStatus open_project_folder(const EngineDirectories& directories, std::string_view id) {
  auto folder = ensure_project_folders(directories, id);
  if (!folder) return folder.failure();
  // Unlike the two root openers, this one creates the project folder and its subfolders first, so
  // the existence check normally passes for a valid id.
  return open_in_explorer(*folder);
}

}  // namespace clipmora

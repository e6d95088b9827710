/*
 * Resolves the application's folders on Linux from the environment and the running executable. The
 * data folder comes from XDG_DATA_HOME or HOME, the configuration folder reuses it, and the
 * resources folder is where the executable lies. Either lookup failing yields a failed Result.
 */
#include "desktop/app_folders.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/environment.h"

namespace clipmora {

namespace {

// Unset, empty or relative values all count as absent, so a relative XDG_DATA_HOME falls through
// to HOME.
std::optional<std::filesystem::path> absolute_variable(const std::string& name) {
  auto value = environment_variable(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<AppFolders> resolve_app_folders(std::string_view identifier) {
  std::filesystem::path data_home;
  if (auto xdg = absolute_variable("XDG_DATA_HOME")) {
    data_home = *xdg;
  } else if (auto home = absolute_variable("HOME")) {
    data_home = *home / ".local" / "share";
  } else {
    return fail("Không xác định được thư mục dữ liệu của ứng dụng.");
  }
  std::error_code error;
  // read_symlink reports through `error` instead of throwing.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(fill_message("Không xác định được thư mục chương trình: {}", {error.message()}));
  AppFolders folders;
  folders.data = data_home / std::string(identifier);
  folders.config = folders.data;
  folders.resources = executable.parent_path();
  return folders;
}

}  // namespace clipmora

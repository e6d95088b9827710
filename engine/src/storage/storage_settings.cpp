/*
 * Reads, sets and resets the storage root, and reports it as the texts of the StoragePaths record.
 * set_storage_root checks a chosen folder and reduces it to its canonical form, creates its data
 * folders, and writes the settings file atomically. reset_storage_root deletes the settings file.
 * Both then answer through storage_paths, which reads the settings once to learn whether a root is
 * configured and resolves the root again. Each answer therefore reflects the settings file as it
 * stands after the change.
 */
#include "storage/storage_settings.h"

#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "storage/storage_root.h"

namespace clipmora {

Status write_storage_config(const std::filesystem::path& config_dir, const StorageConfig& config) {
  auto path = storage_config_path(config_dir);
  if (!path) return path.failure();
  return replace_file_atomically(*path, write_pretty_json(config),
                                 {.create = "Không tạo được thiết lập lưu trữ tạm: {}",
                                  .write = "Không ghi được thiết lập lưu trữ: {}",
                                  .rename = "Không thay được thiết lập lưu trữ: {}"});
}

// This read alone gives `custom`, and a broken settings file fails here before the root is
// resolved.
Result<StoragePaths> storage_paths(const EngineDirectories& directories) {
  auto configured = read_storage_config(directories.config_dir);
  if (!configured) return configured.failure();
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  // The three data folders are always the fixed names under the resolved root, the same names that
  // ensure_data_folders creates.
  return StoragePaths{path_text(*root), path_text(*root / "projects"), path_text(*root / "analysis-cache"),
                      path_text(*root / "logs"), configured->has_value()};
}

Result<StoragePaths> set_storage_root(const EngineDirectories& directories, std::string_view directory) {
  const std::string_view trimmed = trim_white_space(directory);
  // The text is trimmed first, so a directory of only spaces counts as no choice.
  if (trimmed.empty()) return fail("Chưa chọn thư mục lưu trữ.");
  const auto named = path_from_text(trimmed);
  // A text that path_from_text cannot turn into a path gets the same message as a path that is not
  // a folder.
  if (!named) return fail("Đường dẫn lưu trữ không phải thư mục.");
  const std::filesystem::path& chosen = *named;
  // Relative paths are refused before anything is created on disk.
  if (!chosen.is_absolute()) return fail("Thư mục lưu trữ phải là đường dẫn tuyệt đối.");
  std::error_code error;
  // With an error_code this does not throw, and an already existing folder is not an error.
  std::filesystem::create_directories(chosen, error);
  if (error) return fail(fill_message("Không tạo được thư mục lưu trữ: {}", {error.message()}));
  // This catches a path that exists but names something other than a folder.
  if (!std::filesystem::is_directory(chosen, error)) return fail("Đường dẫn lưu trữ không phải thư mục.");
  // The stored root is the canonical path, with links and "." or ".." resolved, e.g.
  // "/data/x/../clips" is stored as "/data/clips".
  const auto canonical = std::filesystem::canonical(chosen, error);
  if (error) return fail(fill_message("Không xác nhận được thư mục lưu trữ: {}", {error.message()}));
  // The data folders are made before the settings are written, so a failed creation leaves the
  // previous root in force.
  if (auto created = ensure_data_folders(canonical); !created) return created.failure();
  if (auto written = write_storage_config(directories.config_dir, StorageConfig{1, canonical.string()}); !written) {
    return written.failure();
  }
  // The view is rebuilt from the file just written rather than from `canonical`.
  return storage_paths(directories);
}

Result<StoragePaths> reset_storage_root(const EngineDirectories& directories) {
  auto path = storage_config_path(directories.config_dir);
  if (!path) return path.failure();
  // Only a file that is there is removed: without one (or in a folder that
  // cannot be looked into) there is nothing to reset, even on a read-only disk.
  if (file_metadata(*path)) {
    std::error_code error;
    // With an error_code a failed removal is reported with its cause instead of throwing.
    std::filesystem::remove(*path, error);
    if (error) return fail(fill_message("Không đặt lại được thư mục lưu trữ: {}", {error.message()}));
  }
  return storage_paths(directories);
}


// The format is built once on first use and shared; strict, with all five members required under
// their camelCase keys.
const JsonRecordFormat<StoragePaths>& json_record_format(std::type_identity<StoragePaths>) {
  static const JsonRecordFormat<StoragePaths> format("StoragePaths", JsonStrictness::strict, {
      required_member("rootDirectory", &StoragePaths::root_directory),
      required_member("projectsDirectory", &StoragePaths::projects_directory),
      required_member("cacheDirectory", &StoragePaths::cache_directory),
      required_member("logsDirectory", &StoragePaths::logs_directory),
      required_member("custom", &StoragePaths::custom),
  });
  return format;
}

}  // namespace clipmora

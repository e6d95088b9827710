#include "storage/storage_root.h"

#include <system_error>

#include "core/message_format.h"
#include "formats/storage_config.h"
#include "platform/files.h"

namespace clipmora {

Result<std::filesystem::path> storage_config_path(const std::filesystem::path& config_dir) {
  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error) return fail(fill_message("Không tạo được thư mục cấu hình ứng dụng: {}", {error.message()}));
  return config_dir / "storage-settings.json";
}

Result<std::optional<std::filesystem::path>> read_storage_config(const std::filesystem::path& config_dir) {
  auto path = storage_config_path(config_dir);
  if (!path) return path.failure();
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) return std::optional<std::filesystem::path>();

  auto text = read_file_bytes(*path);
  if (!text) return fail(fill_message("Không đọc được thiết lập thư mục lưu trữ: {}", {text.error()}));
  auto config = read_json_text<StorageConfig>(*text);
  if (!config) return fail(fill_message("Thiết lập thư mục lưu trữ bị lỗi: {}", {config.error()}));
  if (config->schema_version != 1) return fail("Phiên bản thiết lập thư mục lưu trữ không được hỗ trợ.");
  std::filesystem::path root(config->root_directory);
  if (!root.is_absolute()) return fail("Thư mục lưu trữ đã cấu hình không phải đường dẫn tuyệt đối.");
  return std::optional<std::filesystem::path>(root);
}

Status ensure_data_folders(const std::filesystem::path& root) {
  for (const char* name : {"projects", "analysis-cache", "logs"}) {
    std::error_code error;
    std::filesystem::create_directories(root / name, error);
    if (error) return fail(fill_message("Không tạo được thư mục dữ liệu '{}': {}", {name, error.message()}));
  }
  return {};
}

Result<std::filesystem::path> resolve_storage_root(const EngineDirectories& directories) {
  auto configured = read_storage_config(directories.config_dir);
  if (!configured) return configured.failure();
  std::filesystem::path root = configured->value_or(directories.data_dir);
  if (auto created = ensure_data_folders(root); !created) return created.failure();
  return root;
}

}  // namespace clipmora

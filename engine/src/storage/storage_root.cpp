#include "storage/storage_root.h"

#include <cstdint>
#include <system_error>

#include "formats/json_value.h"
#include "platform/files.h"
#include "rpc/message_format.h"

namespace clipmora {
namespace {

struct StorageConfig {
  std::uint32_t schema_version = 0;
  std::string root_directory;
};

// Reads the settings text as a StorageConfig: an object of exactly its two
// members, or an array of their two values in this order. This is a small
// reader over the generic value; its refusal texts follow the engine's
// reading rules in outline.
EngineResult<StorageConfig> parse_storage_config(const std::string& text) {
  JsonValue value = JsonValue::parse(text, nullptr, false);
  if (value.is_discarded()) return fail("expected value at line 1 column 1");
  JsonValue schema_version;
  JsonValue root_directory;
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) {
      if (name == "schemaVersion") {
        schema_version = member;
      } else if (name == "rootDirectory") {
        root_directory = member;
      } else {
        return fail(fill_message("unknown field `{}`, expected `schemaVersion` or `rootDirectory`", {name}));
      }
    }
    if (schema_version.is_null()) return fail("missing field `schemaVersion`");
    if (root_directory.is_null()) return fail("missing field `rootDirectory`");
  } else if (value.is_array()) {
    if (value.size() != 2) return fail("invalid length, expected struct StorageConfig with 2 elements");
    schema_version = value[0];
    root_directory = value[1];
  } else {
    return fail("invalid type, expected struct StorageConfig");
  }
  if (!schema_version.is_number_unsigned() || schema_version.get<std::uint64_t>() > UINT32_MAX) {
    return fail("invalid type for `schemaVersion`, expected u32");
  }
  if (!root_directory.is_string()) return fail("invalid type for `rootDirectory`, expected a string");
  return StorageConfig{schema_version.get<std::uint32_t>(), root_directory.get<std::string>()};
}

}  // namespace

EngineResult<std::filesystem::path> storage_config_path(const std::filesystem::path& config_dir) {
  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error) return fail(fill_message("Không tạo được thư mục cấu hình ứng dụng: {}", {error.message()}));
  return config_dir / "storage-settings.json";
}

EngineResult<std::optional<std::filesystem::path>> read_storage_config(const std::filesystem::path& config_dir) {
  auto path = storage_config_path(config_dir);
  if (!path) return path.failure();
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) return std::optional<std::filesystem::path>();

  auto text = read_file_bytes(*path);
  if (!text) return fail(fill_message("Không đọc được thiết lập thư mục lưu trữ: {}", {text.error()}));
  auto config = parse_storage_config(*text);
  if (!config) return fail(fill_message("Thiết lập thư mục lưu trữ bị lỗi: {}", {config.error()}));
  if (config->schema_version != 1) return fail("Phiên bản thiết lập thư mục lưu trữ không được hỗ trợ.");
  std::filesystem::path root(config->root_directory);
  if (!root.is_absolute()) return fail("Thư mục lưu trữ đã cấu hình không phải đường dẫn tuyệt đối.");
  return std::optional<std::filesystem::path>(root);
}

EngineStatus ensure_data_folders(const std::filesystem::path& root) {
  for (const char* name : {"projects", "analysis-cache", "logs"}) {
    std::error_code error;
    std::filesystem::create_directories(root / name, error);
    if (error) return fail(fill_message("Không tạo được thư mục dữ liệu '{}': {}", {name, error.message()}));
  }
  return {};
}

EngineResult<std::filesystem::path> resolve_storage_root(const EngineDirectories& directories) {
  auto configured = read_storage_config(directories.config_dir);
  if (!configured) return configured.failure();
  std::filesystem::path root = configured->value_or(directories.data_dir);
  if (auto created = ensure_data_folders(root); !created) return created.failure();
  return root;
}

}  // namespace clipmora

/*
 * Validates project ids and maps a valid id to its folder under the storage root's projects
 * folder.
 */
#include "storage/project_directory.h"

#include "storage/storage_root.h"

namespace clipmora {
namespace {

constexpr std::size_t kMaxProjectIdBytes = 80;

bool is_project_id_character(char c) {
  // Only ASCII ranges are accepted, so multibyte UTF-8 bytes, "/", "\\" and "." all fail, and an
  // id can never name a parent or nested path.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool is_valid_project_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxProjectIdBytes) return false;
  for (char c : id) {
    if (!is_project_id_character(c)) return false;
  }
  return true;
}

Result<std::filesystem::path> project_directory(const EngineDirectories& directories, std::string_view id) {
  // Checked before the root is resolved, so a bad id fails without touching the file system.
  if (!is_valid_project_id(id)) return fail("Mã dự án không hợp lệ.");
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  return *root / "projects" / std::filesystem::path(id);
}

}  // namespace clipmora

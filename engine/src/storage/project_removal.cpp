#include "storage/project_removal.h"

#include <system_error>

#include "core/message_format.h"
#include "storage/project_directory.h"

namespace clipmora {

EngineStatus delete_project_folder(const EngineDirectories& directories, std::string_view id) {
  auto folder = project_directory(directories, id);
  if (!folder) return folder.failure();
  std::error_code error;
  if (!std::filesystem::is_regular_file(*folder / "project.json", error)) return fail("Không tìm thấy dự án.");
  std::filesystem::remove_all(*folder, error);
  if (error) return fail(fill_message("Không xóa được dự án: {}", {error.message()}));
  return {};
}

}  // namespace clipmora

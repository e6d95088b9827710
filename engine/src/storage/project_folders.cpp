/*
 * Creates a project's folder with its four fixed subfolders, and answers that folder either as a
 * path or as lossy UTF-8 text.
 */
#include "storage/project_folders.h"

#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "storage/project_directory.h"

namespace clipmora {

Result<std::filesystem::path> ensure_project_folders(const EngineDirectories& directories, std::string_view id) {
  auto folder = project_directory(directories, id);
  if (!folder) return folder.failure();
  // create_directories also creates the project and projects folders above each subfolder and does
  // nothing for one that already exists. The first failure stops the loop and leaves the folders
  // made so far in place.
  for (const char* subfolder : {"ai", "videos", "ke-hoach", "xuat-video"}) {
    std::error_code error;
    std::filesystem::create_directories(*folder / subfolder, error);
    if (error) return fail(fill_message("Không tạo được thư mục dự án: {}", {error.message()}));
  }
  return folder;
}

Result<std::string> project_directory_path(const EngineDirectories& directories, std::string_view id) {
  auto folder = ensure_project_folders(directories, id);
  if (!folder) return folder.failure();
  // Answered as lossy UTF-8 text, the form in which paths are answered.
  return path_text(*folder);
}

}  // namespace clipmora

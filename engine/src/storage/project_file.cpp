/*
 * Writes a file under a project's folder. The project folders are created first, then the target
 * path is built segment by segment, and the file is replaced in one step by
 * replace_file_atomically, which uses one message for all its failure kinds.
 */
#include "storage/project_file.h"

#include "core/message_format.h"
#include "platform/atomic_replace.h"
#include "storage/project_folders.h"

namespace clipmora {

Result<std::filesystem::path> write_project_file(const EngineDirectories& directories, std::string_view id,
                                                       std::string_view relative_path, std::string_view contents) {
  auto folder = ensure_project_folders(directories, id);
  if (!folder) return folder.failure();
  std::filesystem::path target = *folder;
  // Splits relative_path on "/" and appends each segment, so "ke-hoach/ke-hoach-chot.json" yields
  // folder/ke-hoach/ke-hoach-chot.json. On the last segment end is npos, and substr clamps the
  // oversized length to the rest of the string.
  for (std::size_t start = 0;;) {
    const std::size_t end = relative_path.find('/', start);
    target /= std::filesystem::path(relative_path.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Every step fails alike.
  const std::string message = fill_message("Không ghi được {}: {}", {relative_path, "{}"});
  auto replaced = replace_file_atomically(target, contents, {.create = message, .write = message, .rename = message});
  if (!replaced) return replaced.failure();
  return target;
}

}  // namespace clipmora

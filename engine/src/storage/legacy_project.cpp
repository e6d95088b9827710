#include "storage/legacy_project.h"

#include <system_error>

#include "platform/files.h"
#include "storage/project_directory.h"

namespace clipmora {

std::optional<std::string> locate_project_file(const std::filesystem::path& projects_folder,
                                               const std::filesystem::path& legacy_file) {
  if (!legacy_file.has_filename()) return std::nullopt;
  const std::string stem = legacy_file.stem().string();
  if (!is_valid_project_id(stem)) return std::nullopt;

  const auto folder = projects_folder / stem;
  const auto destination = folder / "project.json";
  std::error_code error;
  const auto status = std::filesystem::symlink_status(destination, error);
  if (!error && std::filesystem::exists(status)) return std::nullopt;

  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  auto moved = rename_without_replacing(legacy_file, destination);
  // A file that is gone has just been moved by a concurrent load or listing.
  if (!moved && std::filesystem::exists(legacy_file, error)) return moved.error();
  return std::nullopt;  // moved, or a save got there first and wins
}

}  // namespace clipmora

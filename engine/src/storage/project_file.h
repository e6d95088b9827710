#pragma once

// Files of a project written by a path relative to its folder: the plans
// under `ke-hoach/` and the planning request sent to the AI.

#include <filesystem>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// Writes `contents` as the file `relative_path` ("/"-separated, inside the
// project folder or one of its subfolders) of the project, creating the
// project's folders first, and answers the file's full path. The file is
// replaced in one step, so a reviewed plan is never left half-written.
// Fails like ensure_project_folders, or with "Không ghi được {}: {}" (the
// relative path as given, the cause).
Result<std::filesystem::path> write_project_file(const EngineDirectories& directories, std::string_view id,
                                                       std::string_view relative_path, std::string_view contents);

}  // namespace clipmora

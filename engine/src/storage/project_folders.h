#pragma once

// A project's folder with its four subfolders: `ai` (AI traces), `videos`
// (per-video working folders), `ke-hoach` (plan files) and `xuat-video`.
// They come into being the first time a project is written to or opened.

#include <filesystem>
#include <string>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// The project folder after creating it and its subfolders when missing.
// Fails like project_directory, or with "Không tạo được thư mục dự án: {}".
Result<std::filesystem::path> ensure_project_folders(const EngineDirectories& directories, std::string_view id);

// ensure_project_folders, answered as text (get_project_directory).
Result<std::string> project_directory_path(const EngineDirectories& directories, std::string_view id);

}  // namespace clipmora

#pragma once

// Deleting a project with its whole folder.

#include <string_view>

#include "core/engine_directories.h"
#include "core/engine_result.h"

namespace clipmora {

// Removes the project folder and everything in it (links inside are removed,
// not followed). Fails like project_directory, with "Không tìm thấy dự án."
// when the folder holds no project.json file (nothing is removed then), or
// with "Không xóa được dự án: {}".
EngineStatus delete_project_folder(const EngineDirectories& directories, std::string_view id);

}  // namespace clipmora

#pragma once

// Opening folders in the desktop's file manager ("xdg-open" through the
// launcher of external tools, with the folder as its one argument). The
// engine does not wait for the file manager and never sees its exit status.

#include <filesystem>
#include <string_view>

#include "rpc/engine_directories.h"
#include "rpc/engine_result.h"

namespace clipmora {

// Fails with "Thư mục không tồn tại: {}" when `folder` is not an existing
// folder, and with "Không mở được thư mục: {}" when the file manager cannot
// be started.
EngineStatus open_in_explorer(const std::filesystem::path& folder);

// The storage root, and its logs folder.
EngineStatus open_storage_root(const EngineDirectories& directories);
EngineStatus open_logs_folder(const EngineDirectories& directories);

// The project's folder, created with its subfolders when missing.
EngineStatus open_project_folder(const EngineDirectories& directories, std::string_view id);

}  // namespace clipmora

#pragma once

// Where a project lives: the folder named by its id inside the storage root's
// projects folder.

#include <filesystem>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// A project id: 1 to 80 bytes, each an ASCII letter, an ASCII digit, "_" or "-".
bool is_valid_project_id(std::string_view id);

// `<storage root>/projects/<id>`, neither created nor tested. Fails with
// "Mã dự án không hợp lệ." for an id that breaks the rule, or with the
// storage root's own message (resolving the root creates its data folders).
Result<std::filesystem::path> project_directory(const EngineDirectories& directories, std::string_view id);

}  // namespace clipmora

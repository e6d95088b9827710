#pragma once

// Activity entries of the method arms: what started and how it ended, under a
// per-feature area.

#include <filesystem>
#include <optional>
#include <string_view>

#include "vocabulary/engine_directories.h"

namespace clipmora {

// Appends the entry to the application log and, when `project_folder` is
// given and exists as a folder at this moment, to that project's log as well.
// A failure to write either is ignored: logging never changes a request's
// outcome.
void record_activity(const EngineDirectories& directories, const std::optional<std::filesystem::path>& project_folder,
                     std::string_view level, std::string_view area, std::string_view message);

}  // namespace clipmora

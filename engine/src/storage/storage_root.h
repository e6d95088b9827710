#pragma once

// The storage root: the folder of projects, analysis cache and logs. It is the
// root named in storage-settings.json of the configuration folder, or the
// data folder when that file is absent, and it is resolved anew at every use.

#include <filesystem>
#include <optional>

#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// The path of storage-settings.json; creates the configuration folder.
Result<std::filesystem::path> storage_config_path(const std::filesystem::path& config_dir);

// The configured root, or nothing when no root is configured.
Result<std::optional<std::filesystem::path>> read_storage_config(const std::filesystem::path& config_dir);

// Creates projects, analysis-cache and logs under the root.
Status ensure_data_folders(const std::filesystem::path& root);

// The storage root, with its data folders created. A broken settings file
// fails every resolution until the root is set or reset.
Result<std::filesystem::path> resolve_storage_root(const EngineDirectories& directories);

}  // namespace clipmora

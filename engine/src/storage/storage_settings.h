#pragma once

// Choosing the storage root: storage-settings.json in the configuration
// folder names a root of the user's choice; without it the data folder is the
// root. Nothing is moved or copied when the root changes: data under the
// previous root stays there, unseen until the root returns to it.

#include <string>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "json/json_record.h"
#include "formats/storage_config.h"

namespace clipmora {

// The storage view: the storage root and its three data folders as texts.
struct StoragePaths {
  std::string root_directory;
  std::string projects_directory;  // the root's projects folder
  std::string cache_directory;     // the root's analysis-cache folder
  std::string logs_directory;      // the root's logs folder
  bool custom = false;             // the settings file names the root
};
const JsonRecordFormat<StoragePaths>& json_record_format(std::type_identity<StoragePaths>);

// Replaces storage-settings.json in one step (through a fresh temporary file
// beside it, flushed and renamed over it).
Status write_storage_config(const std::filesystem::path& config_dir, const StorageConfig& config);

// The current root and its data folders as texts; `custom` when the settings
// file names the root. Creates the configuration and data folders.
Result<StoragePaths> storage_paths(const EngineDirectories& directories);

// Makes `directory` (trimmed; absolute; created when missing; a folder) the
// root by its canonical path, with its data folders, and answers the new view.
Result<StoragePaths> set_storage_root(const EngineDirectories& directories, std::string_view directory);

// Removes the settings file without reading it, so the data folder is the
// root again, and answers the view.
Result<StoragePaths> reset_storage_root(const EngineDirectories& directories);

}  // namespace clipmora

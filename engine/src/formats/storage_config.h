#pragma once

// The content of `storage-settings.json`: the storage root the user chose.
// Strict: a member it does not declare is refused. Both members are required;
// what they must hold (version 1, an absolute path) is checked by the storage
// code that reads the file.

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct StorageConfig {
  std::uint32_t schema_version = 0;
  std::string root_directory;

  bool operator==(const StorageConfig&) const = default;
};
const JsonRecordFormat<StorageConfig>& json_record_format(std::type_identity<StorageConfig>);

}  // namespace clipmora

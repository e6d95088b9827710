/*
 * Describes the storage settings as a strict record with two required members, built once and
 * shared by reference.
 */
#include "formats/storage_config.h"

namespace clipmora {

const JsonRecordFormat<StorageConfig>& json_record_format(std::type_identity<StorageConfig>) {
  static const JsonRecordFormat<StorageConfig> format("StorageConfig", JsonStrictness::strict, {
      required_member("schemaVersion", &StorageConfig::schema_version),
      required_member("rootDirectory", &StorageConfig::root_directory),
  });
  return format;
}

}  // namespace clipmora

#pragma once

// A runtime bundle's version record `bundle.json`, written by the release
// process: its version and, when it needs one, the lowest shell version that
// can host it. Read by the rules of the slot state file: other member names
// skipped, no repeats, only blanks around the value; the array form holds
// the version alone or the version and the minimum shell version.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct BundleInfo {
  std::string version;
  std::optional<std::string> min_shell_version;  // absent or null: none

  bool operator==(const BundleInfo&) const = default;
};
const JsonRecordFormat<BundleInfo>& json_record_format(std::type_identity<BundleInfo>);

// The record of `<bundle>/bundle.json`; none when the file cannot be read or
// is not such a record (why is not kept: callers only decide what to use
// instead).
std::optional<BundleInfo> read_bundle_info(const std::filesystem::path& bundle);

}  // namespace clipmora

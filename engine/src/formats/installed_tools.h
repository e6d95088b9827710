#pragma once

// The installed-tools file `tools/installed.json`: for each installed
// component, by its id, the version installed and the folder of its programs.
// Both records skip member names they do not declare; a document without
// `tools` has no tools, and an id named twice keeps its later entry.
// write_pretty_json gives the file's text (ids in ascending byte order,
// `version` before `binDir`, no line feed at the end).

#include <map>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct InstalledTool {
  std::string version;
  std::string bin_dir;  // folder path, UTF-8

  bool operator==(const InstalledTool&) const = default;
};
const JsonRecordFormat<InstalledTool>& json_record_format(std::type_identity<InstalledTool>);

struct InstalledTools {
  std::map<std::string, InstalledTool> tools;  // by component id

  bool operator==(const InstalledTools&) const = default;
};
const JsonRecordFormat<InstalledTools>& json_record_format(std::type_identity<InstalledTools>);

}  // namespace clipmora

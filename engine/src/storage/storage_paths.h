#pragma once

// The storage view: the storage root and its three data folders as texts.

#include <string>

namespace clipmora {

struct StoragePaths {
  std::string root_directory;
  std::string projects_directory;  // the root's projects folder
  std::string cache_directory;     // the root's analysis-cache folder
  std::string logs_directory;      // the root's logs folder
  bool custom = false;             // the settings file names the root
};

}  // namespace clipmora

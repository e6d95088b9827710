#pragma once

// The engine's three folders, read once from the command line and shared
// read-only by every request for the life of the process.

#include <filesystem>

namespace clipmora {

struct EngineDirectories {
  std::filesystem::path data_dir;    // --data-dir
  std::filesystem::path config_dir;  // --config-dir
  std::filesystem::path sfx_dir;     // --sfx-dir
};

}  // namespace clipmora

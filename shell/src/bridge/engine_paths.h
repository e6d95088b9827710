#pragma once

// The five paths handed to the engine, fixed when the shell starts and
// read-only afterwards: a hot update that activates the other slot takes
// effect only when the shell starts again.

#include <filesystem>

namespace clipmora {

struct EnginePaths {
  std::filesystem::path engine_executable;  // <active slot>/engine/clipmora-engine
  std::filesystem::path data_dir;           // the application data folder: --data-dir
  std::filesystem::path config_dir;         // the application configuration folder: --config-dir
  std::filesystem::path scripts_dir;        // <active slot>/engine/scripts: --scripts-dir
  std::filesystem::path sfx_dir;            // <active slot>/engine/sfx: --sfx-dir
};

}  // namespace clipmora

#pragma once

// File operations the engine needs beyond std::filesystem.

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"
#include "rpc/engine_result.h"

namespace clipmora {

// Opens the file for appending, creating it when missing (its folder must
// exist). Each write on the descriptor then lands whole at the end of the
// file. Fails with the operating system's error text.
EngineResult<UniqueFd> open_for_append(const std::filesystem::path& path);

// The whole content of a file. Fails with the operating system's error text.
EngineResult<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace clipmora

#pragma once

// Paths as the engine answers them: UTF-8 text, with any part that is not
// valid UTF-8 replaced by U+FFFD.

#include <filesystem>
#include <string>

namespace clipmora {

std::string path_text(const std::filesystem::path& path);

}  // namespace clipmora

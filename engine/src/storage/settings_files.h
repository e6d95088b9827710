#pragma once

// The settings files of the engine's data folder (`--data-dir`): the end
// card, the AI settings and the prompt texts, all in its `settings` folder.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// `settings/<file_name>` of the data folder, after creating `settings` with
// its missing parents; "Không tạo được thư mục cấu hình: {}" when it cannot be.
Result<std::filesystem::path> settings_file_path(const std::filesystem::path& data_dir,
                                                       std::string_view file_name);

}  // namespace clipmora

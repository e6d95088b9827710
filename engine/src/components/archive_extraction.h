#pragma once

// Unpacking a downloaded component archive into its staging folder, with
// the engine's messages (archives/zip_extraction.h does the work and names
// the rules).

#include <filesystem>

#include "archives/zip_extraction.h"
#include "core/result.h"

namespace clipmora {

// extract_zip_archive with "Không dọn được thư mục cũ: {}", "Không mở được
// tệp tải: {}", "Tệp tải về hỏng: {}", "Tệp tải về có đường dẫn không an
// toàn." and "Không giải nén được: {}".
Status extract_component_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace clipmora

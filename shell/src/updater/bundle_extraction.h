#pragma once

// Unpacking a downloaded runtime bundle archive into the staging folder of
// the updates folder, from which the installation checks the bundle and
// copies it into the inactive slot.

#include <filesystem>

#include "core/result.h"

namespace clipmora {

// The archive's entries below `staging` by the rules of
// archives/zip_extraction.h (unsafe names, NUL characters and links refused;
// the owner-execute permission of a Unix program kept), `staging` cleared
// first. Fails with "Không dọn được thư mục giải nén cũ: {}", "Không mở được
// gói: {}", "Gói cập nhật hỏng: {}", "Gói cập nhật có đường dẫn không an
// toàn." or "Không giải nén được: {}"; what was written before a failure
// stays until the next extraction.
Status extract_bundle_archive(const std::filesystem::path& archive, const std::filesystem::path& staging);

}  // namespace clipmora

/*
 * Hands the shared zip extractor the updater's own failure texts; the extractor fills each {}
 * itself.
 */
#include "updater/bundle_extraction.h"

#include "archives/zip_extraction.h"

namespace clipmora {

Status extract_bundle_archive(const std::filesystem::path& archive, const std::filesystem::path& staging) {
  static constexpr ZipExtractionMessages kMessages{
      .old_folder_not_removed = "Không dọn được thư mục giải nén cũ: {}",
      .archive_not_opened = "Không mở được gói: {}",
      .archive_damaged = "Gói cập nhật hỏng: {}",
      .unsafe_name = "Gói cập nhật có đường dẫn không an toàn.",
      .not_extracted = "Không giải nén được: {}",
  };
  return extract_zip_archive(archive, staging, kMessages);
}

}  // namespace clipmora

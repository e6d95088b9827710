/*
 * Gives the generic zip extractor the engine's own failure messages for component downloads; the
 * unpacking and its path rules are all in extract_zip_archive.
 */
#include "components/archive_extraction.h"

namespace clipmora {

Status extract_component_archive(const std::filesystem::path& archive, const std::filesystem::path& destination) {
  static constexpr ZipExtractionMessages kMessages{
      .old_folder_not_removed = "Không dọn được thư mục cũ: {}",
      .archive_not_opened = "Không mở được tệp tải: {}",
      .archive_damaged = "Tệp tải về hỏng: {}",
      .unsafe_name = "Tệp tải về có đường dẫn không an toàn.",
      .not_extracted = "Không giải nén được: {}",
  };
  return extract_zip_archive(archive, destination, kMessages);
}

}  // namespace clipmora

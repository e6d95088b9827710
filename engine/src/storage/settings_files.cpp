#include "storage/settings_files.h"

#include <system_error>

#include "core/message_format.h"

namespace clipmora {

Result<std::filesystem::path> settings_file_path(const std::filesystem::path& data_dir,
                                                       std::string_view file_name) {
  const auto folder = data_dir / "settings";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục cấu hình: {}", {error.message()}));
  return folder / file_name;
}

}  // namespace clipmora

/*
 * Checks that a folder exists and then hands it to the runner's file manager, turning either
 * failure into a message that names the folder or the runner's cause.
 */
#include "tools/folder_opener.h"

#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {

Status open_in_explorer(const ToolRunner& tools, const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return fail(fill_message("Thư mục không tồn tại: {}", {path_text(folder)}));
  }
  if (auto opened = tools.open_in_file_manager(folder); !opened) {
    return fail(fill_message("Không mở được thư mục: {}", {opened.error()}));
  }
  return {};
}

}  // namespace clipmora

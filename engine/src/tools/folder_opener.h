#pragma once

// Opening folders in the desktop's file manager. The engine does not wait
// for the file manager and never sees its exit status.

#include <filesystem>

#include "core/result.h"
#include "tools/tool_runner.h"

namespace clipmora {

// Fails with "Thư mục không tồn tại: {}" when `folder` is not an existing
// folder, and with "Không mở được thư mục: {}" when the file manager cannot
// be started, the runner's cause in place of {} ("không tìm thấy chương
// trình xdg-open (cần cài gói xdg-utils)" where it is missing).
Status open_in_explorer(const ToolRunner& tools, const std::filesystem::path& folder);

}  // namespace clipmora

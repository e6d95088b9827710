#pragma once

// The application's folders on this platform (see AppFolders).

#include <string_view>

#include "core/result.h"
#include "desktop/desktop_app.h"

namespace clipmora {

// A = $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when the
// variable is unset or not an absolute path; C = A; R = the folder of
// /proc/self/exe. Fails with "Không xác định được thư mục dữ liệu của ứng
// dụng." when neither variable gives an absolute folder, or "Không xác định
// được thư mục chương trình: {}".
Result<AppFolders> resolve_app_folders(std::string_view identifier);

}  // namespace clipmora

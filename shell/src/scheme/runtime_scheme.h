#pragma once

// The `runtime` scheme: the interface of the active slot, served from its
// `ui` folder at runtime://localhost/.
//
// A request's path (not percent-decoded, every leading "/" removed) names a
// file below the `ui` folder; an empty path is index.html. A path holding
// ".." anywhere, a backslash, "%", a NUL character, or starting with a drive
// letter and ":" is refused with 400. A path that names no regular file gets
// index.html instead, so the interface's own routes load the page. Only files
// whose canonical path lies inside the canonical `ui` folder are read: a link
// that leads out of it is answered 404, never with the file.

#include <string_view>

#include "desktop/scheme_response.h"
#include "scheme/ui_dir_cell.h"

namespace clipmora {

// Answers one request under the cell's read lock (held while the file is
// read):
//   no folder stored yet, or a refused path     400 "Đường dẫn tài nguyên không hợp lệ."
//   nothing readable inside the folder          404 "Không tìm thấy tài nguyên bộ chạy."
//   the file                                    200, content type by the name asked for
//                                               (index.html for the fallback), no-cache
SchemeResponse serve_runtime_request(const UiDirCell& ui, std::string_view uri);

// True when `text` holds two consecutive "." anywhere ("a..b" too).
bool contains_dot_dot(std::string_view text);

}  // namespace clipmora

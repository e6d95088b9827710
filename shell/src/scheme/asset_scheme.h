#pragma once

// The `asset` scheme: read-only access to files of the asset scope at
// asset://localhost/<percent-encoded absolute path>, the path encoded as one
// URI component (its own "/" as %2F, or left as they are). Nothing outside
// the scope is read: a request's path is resolved (links, "." and "..") and
// checked against the scope, and the file is then opened at that resolved
// path without following any link, so a folder swapped for a link between
// the check and the read is not followed out of the scope. The answer
// carries that open file, not its bytes: nothing of it is read here.

#include <string_view>

#include "desktop/scheme_response.h"
#include "scheme/asset_scope.h"

namespace clipmora {

// Answers one request:
//   after the path's first "/", no absolute path once decoded, a bad "%"
//   escape, or a NUL                              400 "Đường dẫn tệp không hợp lệ."
//   nothing at that path                          404 "Không tìm thấy tệp."
//   a canonical path outside every root           403 "Không được phép đọc tệp này."
//   inside, but no regular file, or a link on the
//   resolved path by the time it is opened        404 "Không tìm thấy tệp."
//   the file                                      200, content type by the name asked for, no-cache,
//                                                 the open file as the body
SchemeResponse serve_asset_request(const AssetScope& scope, std::string_view uri);

}  // namespace clipmora

#pragma once

// Unpacking a downloaded component archive (ZIP, stored or Deflate, ZIP64)
// into its staging folder, refusing every entry that could land outside it.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// True when an entry name may be extracted: it does not begin with a
// separator ("/" or "\"), a drive ("C:") or a UNC prefix, and walking its
// components ("/" and "\" both separate them; "." stays, ".." goes up) never
// climbs above the start.
bool is_safe_entry_name(std::string_view name);

// Removes `destination` if it exists ("Không dọn được thư mục cũ: {}"),
// then writes every entry of the archive below it, in the order of the
// central directory: a name ending in "/" or "\" is a folder, anything else
// a regular file (a later entry of the same name wins). A name that is not
// safe, that holds a NUL (in its plain form or in its Unicode path field),
// that does not stay inside the destination once "\" is read as "/" and "."
// and ".." are resolved, or that is a symbolic link ends the extraction with
// "Tệp tải về có đường dẫn không an toàn.". A file made on
// Unix with its owner-execute permission gets that permission (programs
// must run); no other permission, time or link is applied. Other failures:
// "Không mở được tệp tải: {}" (the archive file), "Tệp tải về hỏng: {}" (not
// a ZIP archive, an encrypted entry or an unknown compression), "Không giải
// nén được: {}" (a folder or file not made, data not copied, a CRC-32 that
// does not match). The first failure ends the extraction; what was written
// before it stays.
Status extract_component_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace clipmora

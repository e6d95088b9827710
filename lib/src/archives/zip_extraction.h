#pragma once

// Unpacking a downloaded ZIP archive (stored or Deflate entries, ZIP64) into
// a folder of its own, refusing every entry that could land outside it. Both
// programs unpack this way (the engine's components, the shell's runtime
// bundles); each gives its own messages.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// The messages of one caller; those with "{}" get the cause in its place.
struct ZipExtractionMessages {
  std::string_view old_folder_not_removed;  // the destination could not be cleared: "...: {}"
  std::string_view archive_not_opened;      // the archive file could not be opened: "...: {}"
  std::string_view archive_damaged;         // not a ZIP archive, an entry that cannot be opened: "...: {}"
  std::string_view unsafe_name;             // an entry that could land outside: no cause
  std::string_view not_extracted;           // a folder or file not made, data not copied: "...: {}"
};

// True when an entry name may be extracted: it does not begin with a
// separator ("/" or "\"), a drive ("C:") or a UNC prefix, and walking its
// components ("/" and "\" both separate them; "." stays, ".." goes up) never
// climbs above the start.
bool is_safe_entry_name(std::string_view name);

// Removes `destination` if it exists (old_folder_not_removed), then writes
// every entry of the archive below it, in the order of the central
// directory: a name ending in "/" or "\" is a folder, anything else a
// regular file (a later entry of the same name wins; a file listed before
// its folders gets them). A name that is not safe, that holds a NUL (in its
// plain form or in its Unicode path field), that does not stay inside the
// destination once "\" is read as "/" and "." and ".." are resolved, or that
// is a symbolic link ends the extraction with unsafe_name. A file made on
// Unix with its owner-execute permission gets that permission (programs must
// run); no other permission (never set-user or set-group), time or link is
// applied. Other failures: archive_not_opened (the archive file),
// archive_damaged (not a ZIP archive, an encrypted entry or an unknown
// compression), not_extracted (a folder or file not made, data not copied, a
// CRC-32 that does not match once the entry was read to its end). The first
// failure ends the extraction; what was written before it stays. An archive
// without entries makes no destination folder.
Status extract_zip_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                           const ZipExtractionMessages& messages);

}  // namespace clipmora

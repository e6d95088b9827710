#pragma once

// Reading the newest entries of the application log or of a project log.
// Only the current file is read, never the previous one after a rotation.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "storage/app_log.h"

namespace clipmora {

inline constexpr std::uint64_t kMaxLogEntriesRead = 1'000;

// The last `limit` readable entries of the log, newest first; `limit` is
// held between 1 and 1,000, a log that does not exist gives none, and lines
// that are not one entry are skipped, among them lines longer than any entry
// the engine writes (never held whole). The file is read once, in time linear
// in its size, holding at most `limit` entries. Fails with "Không đọc được nhật ký: {}" when it cannot be
// opened, and with "Không đọc được dòng nhật ký: {}" on a read failure or a
// line that is not valid UTF-8.
Result<std::vector<AppLogEntry>> read_log_tail(const std::filesystem::path& path, std::uint64_t limit);

// app.log.jsonl in the storage root's logs folder.
Result<std::vector<AppLogEntry>> read_app_log(const EngineDirectories& directories, std::uint64_t limit);

// nhat-ky.jsonl of the project; none for a project without folder or log.
Result<std::vector<AppLogEntry>> read_project_log_entries(const EngineDirectories& directories,
                                                                std::string_view id, std::uint64_t limit);

}  // namespace clipmora

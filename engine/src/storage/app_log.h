#pragma once

// The application log (logs/app.log.jsonl under the storage root) and the
// project logs (nhat-ky.jsonl in each project folder): one AppLogEntry per
// line, {"timestampMs":..,"level":..,"area":..,"message":..} in this order.
// A log of 5 MiB or more moves to its previous-file name before the next
// append. Appends to one log file are serialised within the process and
// each entry reaches the file in one write, so concurrent requests never
// interleave lines or rotate one log twice. A log file is created readable
// by its owner only (mode 0600), like the settings that hold the keys.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "json/json_record.h"
#include "storage/secret_redaction.h"

namespace clipmora {

inline constexpr std::uint64_t kLogRotationBytes = 5 * 1024 * 1024;

// More than the longest line the engine writes: area and message keep at most
// 4,000 characters each, and neither takes more than 9 bytes per character
// once written (at worst every other character a one-byte word replaced by
// the 17-byte redaction text, the others the spaces between them; an escaped
// control character takes 6).
inline constexpr std::size_t kMaxLogLineBytes = 2 * 9 * kMaxLogTextCharacters + 256;

struct AppLogEntry {
  std::uint64_t timestamp_ms = 0;
  std::string level;
  std::string area;
  std::string message;

  bool operator==(const AppLogEntry&) const = default;
};
// Lenient when read back; every member is required.
const JsonRecordFormat<AppLogEntry>& json_record_format(std::type_identity<AppLogEntry>);

// "success", "warning" and "error" stay (exact text); anything else is "info".
std::string_view normalize_log_level(std::string_view level);

// Appends one entry to `file_name` in `folder` (which must exist), rotating a
// full log to `previous_file_name` first. Area and message are redacted.
Status append_log_entry(const std::filesystem::path& folder, std::string_view file_name,
                              std::string_view previous_file_name, std::string_view level, std::string_view area,
                              std::string_view message);

// Appends to app.log.jsonl in the storage root's logs folder.
Status append_app_log(const EngineDirectories& directories, std::string_view level, std::string_view area,
                            std::string_view message);

// Appends to nhat-ky.jsonl in the project folder when that folder exists;
// otherwise writes nothing and succeeds.
Status append_project_log(const std::filesystem::path& project_folder, std::string_view level,
                                std::string_view area, std::string_view message);

}  // namespace clipmora

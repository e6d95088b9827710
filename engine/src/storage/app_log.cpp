/*
 * Appends JSON-lines entries to log files, rotating a full log first. append_log_entry takes a
 * mutex for the file and rotates if the size limit is reached. It then stamps the time, normalises
 * the level, redacts area and message, encodes the line and appends it, truncating back if the
 * write fails. append_app_log and append_project_log only choose the folder and file names. The
 * map of mutexes is shared by all calls in the process.
 */
#include "storage/app_log.h"

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/json_value.h"
#include "core/message_format.h"
#include "json/json_wire_writer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "storage/secret_redaction.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

// One lock per log file, for the whole of rotation and append.
std::mutex& log_file_lock(const std::filesystem::path& file) {
  // Guards the map itself and is held only for the lookup, not while writing.
  static std::mutex locks_guard;
  // Each mutex sits behind a unique_ptr and entries are never erased, so the reference returned
  // stays valid while the map grows.
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ignored;
  // An absolute, normalised key lets different spellings of one path share a lock.
  std::string key = std::filesystem::absolute(file, ignored).lexically_normal().string();
  std::lock_guard guard(locks_guard);
  auto& lock = locks[key];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

Status rotate_full_log(const std::filesystem::path& current, const std::filesystem::path& previous) {
  std::error_code error;
  auto size = std::filesystem::file_size(current, error);
  // A missing file or a size error means no rotation. The limit itself rotates: 5,242,880 bytes or
  // more.
  if (error || size < kLogRotationBytes) return {};
  // An existing previous log is deleted, so only one older generation is kept.
  if (std::filesystem::exists(previous, error)) {
    // remove returning false without an error means the file was already gone, which is not a
    // failure.
    if (!std::filesystem::remove(previous, error) && error) {
      return fail(fill_message("Không thay được nhật ký cũ: {}", {error.message()}));
    }
  }
  // After the rename, the append below opens a new current file.
  std::filesystem::rename(current, previous, error);
  if (error) return fail(fill_message("Không xoay được tệp nhật ký: {}", {error.message()}));
  return {};
}

// The entry's line, members in the file's order (not sorted), with its line feed.
Result<std::string> encode_log_line(const AppLogEntry& entry) {
  try {
    // The timestamp is written as a bare integer; the string members go through the wire writer
    // for escaping.
    std::string line = "{\"timestampMs\":" + std::to_string(entry.timestamp_ms);
    line += ",\"level\":" + write_wire_json(JsonValue(entry.level));
    line += ",\"area\":" + write_wire_json(JsonValue(entry.area));
    line += ",\"message\":" + write_wire_json(JsonValue(entry.message));
    line += "}\n";
    return line;
  } catch (const std::exception& fault) {
    return fail(fill_message("Không mã hóa được nhật ký: {}", {fault.what()}));
  }
}

}  // namespace

const JsonRecordFormat<AppLogEntry>& json_record_format(std::type_identity<AppLogEntry>) {
  // All four members are required when reading. The order listed here does not govern
  // encode_log_line, which writes its own fixed order.
  static const JsonRecordFormat<AppLogEntry> format("AppLogEntry", JsonStrictness::lenient,
                                                    {
                                                        required_member("timestampMs", &AppLogEntry::timestamp_ms),
                                                        required_member("level", &AppLogEntry::level),
                                                        required_member("area", &AppLogEntry::area),
                                                        required_member("message", &AppLogEntry::message),
                                                    });
  return format;
}

std::string_view normalize_log_level(std::string_view level) {
  // The comparison is exact and case-sensitive: "Error" becomes "info".
  if (level == "success" || level == "warning" || level == "error") return level;
  return "info";
}

Status append_log_entry(const std::filesystem::path& folder, std::string_view file_name,
                              std::string_view previous_file_name, std::string_view level, std::string_view area,
                              std::string_view message) {
  const auto current = folder / file_name;
  // The lock spans rotation through the write, so two threads cannot both rotate one file or
  // interleave their lines.
  std::lock_guard serialised(log_file_lock(current));
  if (auto rotated = rotate_full_log(current, folder / previous_file_name); !rotated) return rotated;

  // The time is read after taking the lock and after rotation.
  auto now = unix_time_ms();
  if (!now) return fail(fill_message("Đồng hồ hệ thống không hợp lệ: {}", {now.error()}));
  auto line = encode_log_line(
      AppLogEntry{*now, std::string(normalize_log_level(level)), redact_secrets(area), redact_secrets(message)});
  if (!line) return line.failure();

  auto file = open_for_append(current, FileAccess::owner_only);
  if (!file) return fail(fill_message("Không mở được tệp nhật ký: {}", {file.error()}));
  // A write that fails half-way (a full disk) is cut off again: the log keeps
  // no torn entry that would spoil the reading of the lines after it.
  auto size_before = open_file_size(file->get());
  if (!size_before) return fail(fill_message("Không ghi được nhật ký: {}", {size_before.error()}));
  if (auto written = write_all(file->get(), *line); !written) {
    (void)truncate_file(file->get(), *size_before);
    return fail(fill_message("Không ghi được nhật ký: {}", {written.error()}));
  }
  return {};
}

Status append_app_log(const EngineDirectories& directories, std::string_view level, std::string_view area,
                            std::string_view message) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  // A failure to resolve the storage root passes through unchanged.
  return append_log_entry(*root / "logs", "app.log.jsonl", "app.previous.log.jsonl", level, area, message);
}

Status append_project_log(const std::filesystem::path& project_folder, std::string_view level,
                                std::string_view area, std::string_view message) {
  std::error_code error;
  // A missing folder or an error checking it yields success with nothing written, and no folder is
  // created.
  if (!std::filesystem::is_directory(project_folder, error)) return {};
  return append_log_entry(project_folder, "nhat-ky.jsonl", "nhat-ky.truoc.jsonl", level, area, message);
}

}  // namespace clipmora

/*
 * Reads a JSON-lines log in 8 KiB chunks and splits it into lines by hand. Each complete line goes
 * to an EntryWindow, a bounded deque that drops its oldest entry when full. Memory therefore stays
 * at `limit` entries plus one line of at most kMaxLogLineBytes. A line that is not valid UTF-8
 * aborts the read, while a line that parses to no entry is dropped. read_app_log and
 * read_project_log_entries only resolve the file's path and delegate to read_log_tail.
 */
#include "storage/log_reading.h"

#include <algorithm>
#include <deque>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "storage/project_directory.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

constexpr std::size_t kReadBufferBytes = 8 * 1024;

// The entries kept while the file is read: the newest `capacity` ones.
class EntryWindow {
 public:
  explicit EntryWindow(std::size_t capacity) : capacity_(capacity) {}

  // Strips one trailing CR so CRLF-terminated lines parse like LF ones. Invalid UTF-8 fails the
  // whole read, whereas JSON that is not an AppLogEntry is only skipped.
  Status take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return fail("Không đọc được dòng nhật ký: dòng không phải UTF-8 hợp lệ");
    auto entry = read_json_text<AppLogEntry>(line);
    if (!entry) return {};  // not an entry: skipped
    // Capacity is at least 1 because limit is clamped, so the deque never exceeds it: with
    // capacity 3 and entries a, b, c, d, the window ends as b, c, d.
    if (entries_.size() == capacity_) entries_.pop_front();
    entries_.push_back(std::move(*entry));
    return {};
  }

  // Called on the window once reading ends. The deque holds entries oldest first, so reversing it
  // gives newest first: b, c, d becomes d, c, b.
  std::vector<AppLogEntry> newest_first() && { return std::vector<AppLogEntry>(entries_.rbegin(), entries_.rend()); }

 private:
  std::size_t capacity_;
  std::deque<AppLogEntry> entries_;
};

}  // namespace

Result<std::vector<AppLogEntry>> read_log_tail(const std::filesystem::path& path, std::uint64_t limit) {
  // A limit of 0 becomes 1 and 5000 becomes 1000, so the window never has capacity zero.
  limit = std::clamp<std::uint64_t>(limit, 1, kMaxLogEntriesRead);
  std::error_code error;
  // An error from exists, such as a denied permission, also yields false, so the answer is an
  // empty list rather than a failure.
  if (!std::filesystem::exists(path, error))
    return std::vector<AppLogEntry>();  // no log yet, or none that can be looked at

  auto file = open_regular_file_for_reading(path);
  if (!file) return fail(fill_message("Không đọc được nhật ký: {}", {file.error()}));
  EntryWindow window(static_cast<std::size_t>(limit));
  // Each chunk is scanned once. A line longer than any entry the engine
  // writes is skipped as it streams by, never held whole.
  std::string line;
  // Set once the current line has grown past kMaxLogLineBytes; its remaining bytes are discarded
  // until the next newline.
  bool overlong = false;
  char buffer[kReadBufferBytes];
  for (;;) {
    auto got = read_some(file->get(), buffer, sizeof buffer);
    if (!got) return fail(fill_message("Không đọc được dòng nhật ký: {}", {got.error()}));
    if (*got == 0) break;
    std::string_view chunk(buffer, *got);
    for (;;) {
      // `piece` is the text up to the newline, or the whole remaining chunk when there is none,
      // because substr with npos takes everything.
      const std::size_t end = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, end);
      // The check counts the bytes already gathered from earlier chunks, so a line split across
      // reads is limited as a whole; a line of exactly kMaxLogLineBytes is still accepted.
      if (!overlong && line.size() + piece.size() > kMaxLogLineBytes) {
        overlong = true;
        line.clear();
      }
      if (!overlong) line.append(piece);
      if (end == std::string_view::npos) break;
      if (!overlong) {
        // Only a line ended by '\n' is taken here; a partial line waits in `line` for the next
        // chunk.
        if (auto taken = window.take_line(line); !taken) return taken.failure();
      }
      // An overlong line ends at its newline, so the line after it is read normally.
      line.clear();
      overlong = false;
      chunk.remove_prefix(end + 1);
    }
  }
  // A last line without a trailing newline is still taken, unless it was overlong.
  if (!overlong && !line.empty()) {
    if (auto taken = window.take_line(line); !taken) return taken.failure();
  }
  return std::move(window).newest_first();
}

Result<std::vector<AppLogEntry>> read_app_log(const EngineDirectories& directories, std::uint64_t limit) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  return read_log_tail(*root / "logs" / "app.log.jsonl", limit);
}

Result<std::vector<AppLogEntry>> read_project_log_entries(const EngineDirectories& directories,
                                                                std::string_view id, std::uint64_t limit) {
  auto folder = project_directory(directories, id);
  if (!folder) return folder.failure();
  return read_log_tail(*folder / "nhat-ky.jsonl", limit);
}

}  // namespace clipmora

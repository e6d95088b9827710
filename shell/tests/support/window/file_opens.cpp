/*
 * Records every open of a file directly inside the watched folders by reading inotify IN_OPEN
 * events from a nonblocking descriptor. The constructor adds one watch per folder and keeps the
 * watch descriptors in folder order, so an event's descriptor maps back to the folder's index.
 * Events are drained lazily: opened() and in_order() each read whatever has queued since the last
 * call, then return the accumulated results.
 */
#include "support/window/file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace clipmora::testing {

FileOpens::FileOpens(const std::filesystem::path& folder) : FileOpens(std::vector<std::filesystem::path>{folder}) {}

FileOpens::FileOpens(const std::vector<std::filesystem::path>& folders) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& folder : folders) {
    // A failed inotify_init1 still pushes -1 for each folder, so watching() reports false and the
    // indexes stay aligned with `folders`.
    watches_.push_back(inotify_ >= 0 ? inotify_add_watch(inotify_, folder.c_str(), IN_OPEN) : -1);
  }
}

FileOpens::~FileOpens() {
  if (inotify_ >= 0) close(inotify_);
}

bool FileOpens::watching() const {
  return !watches_.empty() && std::ranges::all_of(watches_, [](int watch) { return watch >= 0; });
}

const std::set<std::string>& FileOpens::opened() {
  read_events();
  return opened_;
}

const std::vector<std::pair<std::size_t, std::string>>& FileOpens::in_order() {
  read_events();
  return in_order_;
}

void FileOpens::read_events() {
  alignas(inotify_event) char events[64 * 1024];
  for (;;) {
    const ssize_t got = inotify_ >= 0 ? read(inotify_, events, sizeof events) : -1;
    // With IN_NONBLOCK an empty queue makes read return -1 at once, which ends the drain.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      // An event with no name concerns the watched folder itself; IN_ISDIR marks a subfolder.
      if (event.len > 0 && (event.mask & IN_ISDIR) == 0) {
        const std::string name = events + at + sizeof event;
        opened_.insert(name);
        const auto folder = std::ranges::find(watches_, event.wd) - watches_.begin();
        in_order_.emplace_back(static_cast<std::size_t>(folder), name);
      }
      // Each record is the fixed header plus `len` bytes of NUL-padded name, so the next record
      // starts there.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace clipmora::testing

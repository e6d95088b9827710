#include "support/window/file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace clipmora::testing {

FileOpens::FileOpens(const std::filesystem::path& folder) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) watch_ = inotify_add_watch(inotify_, folder.c_str(), IN_OPEN);
}

FileOpens::~FileOpens() {
  if (inotify_ >= 0) close(inotify_);
}

const std::set<std::string>& FileOpens::opened() {
  alignas(inotify_event) char events[64 * 1024];
  for (;;) {
    const ssize_t got = inotify_ >= 0 ? read(inotify_, events, sizeof events) : -1;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      if (event.len > 0 && (event.mask & IN_ISDIR) == 0) opened_.insert(events + at + sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return opened_;
}

}  // namespace clipmora::testing

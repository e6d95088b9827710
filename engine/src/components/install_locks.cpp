/*
 * Keeps a map of per-path mutexes with user counts. enter and leave change the counts under
 * table_mutex_, and hold locks sorted, de-duplicated keys in that order. Held's destructor unlocks
 * them in reverse. An entry is erased only when its last holder or waiter leaves, so a waiter's
 * mutex never disappears beneath it.
 */
#include "components/install_locks.h"

#include <algorithm>

namespace clipmora {

InstallLocks::Held::~Held() {
  if (owner_ != nullptr) owner_->release(*this);
}

InstallLocks::Held InstallLocks::hold(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> keys;
  // Paths are compared after lexical normalization only: "a/./b" and "a/b" share a lock, but a
  // symlink and its target do not.
  for (const auto& path : paths) keys.push_back(path.lexically_normal().string());
  std::sort(keys.begin(), keys.end());
  // Duplicates are dropped because locking the same std::mutex twice in one thread is undefined.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  Held held(*this);
  for (auto& key : keys) {
    std::shared_ptr<Entry> entry = enter(key);
    if (!entry->mutex.try_lock()) {
      held.waited_ = true;
      // enter raised the user count before this blocks, which keeps the entry in the table while
      // this waits.
      entry->mutex.lock();
    }
    held.entries_.emplace_back(std::move(key), std::move(entry));
  }
  return held;
}

std::optional<InstallLocks::Held> InstallLocks::try_hold(const std::filesystem::path& path) {
  std::string key = path.lexically_normal().string();
  std::shared_ptr<Entry> entry = enter(key);
  if (!entry->mutex.try_lock()) {
    // The count that enter raised must be dropped when the lock is not taken.
    leave(key, entry);
    return std::nullopt;
  }
  Held held(*this);
  held.entries_.emplace_back(std::move(key), std::move(entry));
  return held;
}

std::shared_ptr<InstallLocks::Entry> InstallLocks::enter(const std::string& key) {
  std::lock_guard table(table_mutex_);
  auto& slot = entries_[key];
  if (!slot) slot = std::make_shared<Entry>();
  ++slot->users;
  return slot;
}

void InstallLocks::leave(const std::string& key, const std::shared_ptr<Entry>& entry) {
  std::lock_guard table(table_mutex_);
  if (--entry->users == 0) entries_.erase(key);
}

void InstallLocks::release(Held& held) {
  for (auto it = held.entries_.rbegin(); it != held.entries_.rend(); ++it) {
    it->second->mutex.unlock();
    leave(it->first, it->second);
  }
  held.entries_.clear();
}

}  // namespace clipmora

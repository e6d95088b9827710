#pragma once

// Locks on the paths that an installation writes (its part file, staging
// folder and install folder), so that two installations of one component
// never share them: the second waits until the first is done.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clipmora {

class InstallLocks {
  struct Entry {
    std::mutex mutex;
    int users = 0;  // holders and waiters; the entry goes with the last one
  };

 public:
  // The locks of some paths, held until this goes.
  class Held {
   public:
    Held(Held&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), entries_(std::move(other.entries_)), waited_(other.waited_) {}
    Held& operator=(Held&&) = delete;
    ~Held();
    // True when another installation held one of the paths when they were
    // asked for, so that this one waited for it.
    bool waited() const { return waited_; }

   private:
    friend class InstallLocks;
    Held(InstallLocks& owner) : owner_(&owner) {}

    InstallLocks* owner_;
    std::vector<std::pair<std::string, std::shared_ptr<Entry>>> entries_;
    bool waited_ = false;
  };

  // Waits until no other holder has any of the paths, then holds them all.
  // Paths are taken in one order, so two holders never wait for each other.
  Held hold(const std::vector<std::filesystem::path>& paths);
  // Holds the path only when no other holder has it; nothing otherwise.
  std::optional<Held> try_hold(const std::filesystem::path& path);

 private:
  std::shared_ptr<Entry> enter(const std::string& key);
  void leave(const std::string& key, const std::shared_ptr<Entry>& entry);
  void release(Held& held);

  std::mutex table_mutex_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace clipmora

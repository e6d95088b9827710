#pragma once

// The `ui` folder of the active slot, shared by the setup hook, which stores
// it once per start, and the runtime scheme, which reads it for every
// request. Until it is stored the scheme serves nothing.

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace clipmora {

class UiDirCell {
 public:
  // Stores the folder under the write lock, replacing any earlier one.
  void store(std::filesystem::path ui_folder) {
    std::unique_lock lock(mutex_);
    folder_ = std::move(ui_folder);
  }

  // Runs `work(const std::optional<std::filesystem::path>&)` under the read
  // lock, so a reader sees no folder or a whole one, never half a path.
  template <class Work>
  decltype(auto) read(Work&& work) const {
    std::shared_lock lock(mutex_);
    return std::forward<Work>(work)(std::as_const(folder_));
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<std::filesystem::path> folder_;
};

}  // namespace clipmora

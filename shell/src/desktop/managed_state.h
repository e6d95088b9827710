#pragma once

// The state the shell hands to its commands: one shared object per type,
// registered once (the updater gate at start, the engine bridge and the shell
// state by the setup hook) and looked up by type from any thread.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace clipmora {

class ManagedState {
 public:
  // Registers `value` as the object of type T; a later registration of the
  // same type replaces it.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    objects_[std::type_index(typeid(T))] = std::move(value);
  }

  // The object of type T; null while none is registered.
  template <class T>
  std::shared_ptr<T> find() const {
    std::shared_lock lock(mutex_);
    auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace clipmora

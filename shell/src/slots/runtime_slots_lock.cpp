/*
 * Takes the bundles folder's slots.lock, waiting up to `patience`; a failed open and a wait that
 * runs out give two different failure texts.
 */
#include "slots/runtime_slots_lock.h"

#include <string>

#include "slots/runtime_store_error.h"

namespace clipmora {

Result<FileLock> lock_runtime_slots(const std::filesystem::path& bundles, std::chrono::milliseconds patience) {
  auto taken = FileLock::take_waiting(bundles / "slots.lock", patience);
  if (!taken) return runtime_store_failure(RuntimeStoreError::io, taken.error());
  if (!*taken) return fail(std::string(kRuntimeSlotsBusyText));
  return std::move(**taken);
}

}  // namespace clipmora

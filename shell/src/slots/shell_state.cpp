/*
 * Confirms the active runtime slot. Under the store lock, the last known good slot and version
 * take the active ones and both flags are cleared. The state is saved, then the cached status is
 * updated, and a snapshot of it is returned.
 */
#include "slots/shell_state.h"

#include "slots/runtime_store_error.h"

namespace clipmora {

RuntimeStatus snapshot_runtime_status(ShellState& shell) {
  return shell.with_status([](const RuntimeStatus& status) { return status; });
}

Result<RuntimeStatus> mark_runtime_healthy(ShellState& shell) {
  auto confirmed = shell.with_store([&shell](RuntimeStore& store) -> Status {
    if (!store.state) return runtime_store_failure(RuntimeStoreError::invalid, "chưa khởi tạo");
    PersistedState next = *store.state;
    next.last_known_good_slot = next.active_slot;
    next.last_known_good_version = next.runtime_version;
    next.pending_health_check = false;
    next.boot_attempted = false;
    if (auto committed = commit_persisted_state(store, std::move(next)); !committed) return committed;

    const RuntimeStatus derived = runtime_status_of_state(store);
    // Runs only after the commit succeeds, so a failed save leaves the page's status matching
    // state.json.
    shell.with_status([&derived](RuntimeStatus& status) {
      status.runtime_version = derived.runtime_version;
      status.active_slot = derived.active_slot;
      status.pending_health_check = derived.pending_health_check;
    });
    return {};
  });
  if (!confirmed) return confirmed.failure();
  return snapshot_runtime_status(shell);
}

}  // namespace clipmora

/*
 * Decides at each start which runtime slot boots, and prepares it on disk. prepare_runtime_slots
 * takes the slots lock, reads the saved state and checks the bootstrap bundle and both slots.
 * decide_boot_slot then picks an action and the new state. Slot a is recopied from the bootstrap
 * when reseeding, and the state is saved before `turn` goes out of scope and releases the lock.
 */
#include "slots/boot_slot.h"

#include <string>
#include <system_error>

#include "slots/bundle_folders.h"
#include "slots/bundle_info.h"
#include "slots/runtime_slots_lock.h"
#include "slots/runtime_store_error.h"
#include "slots/versions.h"

namespace clipmora {

namespace fs = std::filesystem;

BootDecision decide_boot_slot(const std::optional<PersistedState>& state, bool active_slot_usable,
                              bool last_known_good_slot_usable, std::string_view bootstrap_version) {
  // A newer bootstrap wins: with state version "1.2" and bootstrap "1.3", compare_versions is
  // positive and slot a is reseeded even though both slots are usable.
  if (!state || !active_slot_usable || !last_known_good_slot_usable ||
      compare_versions(bootstrap_version, state->runtime_version) > 0) {
    const std::string version(bootstrap_version);
    return {BootAction::reseed, PersistedState{Slot::a, Slot::a, version, version, false, false}};
  }
  PersistedState next = *state;
  // Two flags make a one-shot trial: the first start after an install sets boot_attempted, and if
  // no confirmation clears pending_health_check before the next start, that start rolls back.
  if (!next.pending_health_check) return {BootAction::keep, std::move(next)};
  if (!next.boot_attempted) {
    next.boot_attempted = true;
    return {BootAction::trial_boot, std::move(next)};
  }
  next.active_slot = next.last_known_good_slot;
  next.runtime_version = next.last_known_good_version;
  next.pending_health_check = false;
  next.boot_attempted = false;
  return {BootAction::roll_back, std::move(next)};
}

Result<PreparedSlots> prepare_runtime_slots(const fs::path& bootstrap, const fs::path& bundles,
                                            std::string_view application_version) {
  const auto bootstrap_info = read_bundle_info(bootstrap);
  // A missing or unreadable bundle.json falls back to the application's version.
  const std::string bootstrap_version =
      bootstrap_info ? bootstrap_info->version : std::string(application_version);

  std::error_code error;
  fs::create_directories(bundles, error);
  if (error) return runtime_store_failure(RuntimeStoreError::io, error.message());
  // Held until the slot is ready and the state saved: another shell starting
  // now reads the state only then.
  auto turn = lock_runtime_slots(bundles);
  if (!turn) return turn.failure();
  for (Slot slot : {Slot::a, Slot::b}) {
    fs::create_directories(slot_folder(bundles, slot), error);
    if (error) return runtime_store_failure(RuntimeStoreError::io, error.message());
  }

  auto state = read_persisted_state(bundles);
  if (!state) return state.failure();
  // Checked after the state is read but before anything is written, so an unusable bootstrap
  // leaves slots and state as they were.
  if (auto usable = validate_bundle_directory(bootstrap); !usable) return usable.failure();

  bool active_usable = false;
  bool last_known_good_usable = false;
  if (*state) {
    active_usable = validate_bundle_directory(slot_folder(bundles, (*state)->active_slot)).ok();
    last_known_good_usable = validate_bundle_directory(slot_folder(bundles, (*state)->last_known_good_slot)).ok();
  }
  BootDecision decision = decide_boot_slot(*state, active_usable, last_known_good_usable, bootstrap_version);

  if (decision.action == BootAction::reseed) {
    if (auto copied = replace_directory(bootstrap, slot_folder(bundles, Slot::a)); !copied) {
      return runtime_store_failure(RuntimeStoreError::io, copied.error());
    }
  }
  PreparedSlots prepared{RuntimeStore{bundles, decision.state}, slot_folder(bundles, decision.state.active_slot),
                         decision.action};
  if (auto saved = save_persisted_state(prepared.store); !saved) return saved.failure();
  return prepared;
}

}  // namespace clipmora

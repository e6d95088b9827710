#pragma once

// Which slot a start boots. A start seeds slot a from the bootstrap bundle
// shipped beside the shell, keeps the active slot, gives a newly installed
// slot its one trial boot, or rolls back to the last confirmed slot when that
// trial boot was never confirmed.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "slots/runtime_store.h"
#include "slots/slot_state.h"

namespace clipmora {

enum class BootAction {
  reseed,      // copy the bootstrap bundle into slot a and boot it, confirmed
  keep,        // boot the active slot, state unchanged
  trial_boot,  // boot the unconfirmed active slot once, recording the attempt
  roll_back,   // boot the last confirmed slot again
};

struct BootDecision {
  BootAction action = BootAction::reseed;
  PersistedState state;  // what is saved and booted
};

// The first rule that applies: no state, an unusable active slot, an unusable
// last known good slot, or a bootstrap version greater than the state's
// runtime version: reseed (a/a, the bootstrap version twice, both flags
// false). Otherwise: nothing pending: keep; pending and not attempted: trial
// boot (attempted from now on); pending and attempted: roll back (the last
// known good slot and version become the active ones, both flags false).
// The two usability flags count only with a state.
BootDecision decide_boot_slot(const std::optional<PersistedState>& state, bool active_slot_usable,
                              bool last_known_good_slot_usable, std::string_view bootstrap_version);

struct PreparedSlots {
  RuntimeStore store;  // the bundles folder and the decided state, saved
  std::filesystem::path active_slot_folder;
  BootAction action = BootAction::reseed;
};

// Everything a start does on disk before the shell is wired to a slot, in
// this order: the bootstrap version (`version` of `<bootstrap>/bundle.json`,
// else `application_version`); the bundles folder made with its parents;
// the slots' turn taken (lock_runtime_slots), then both slot folders made;
// the state read; the bootstrap bundle checked; the decision; slot a
// replaced by a copy of the bootstrap bundle when reseeding; the state saved
// (at every start); the turn let go. Fails with the slot store's texts:
// "Lỗi tệp gói chạy: {}" for a folder that cannot be made, a state file that
// cannot be read, or a copy or save that fails (the disk's own words, such as
// "No space left on device"); "Gói chạy không hợp lệ: thiếu {}" for a
// bootstrap bundle that is not usable, in which case no slot and no state is
// touched; kRuntimeSlotsBusyText when another shell keeps the turn too long.
Result<PreparedSlots> prepare_runtime_slots(const std::filesystem::path& bootstrap,
                                            const std::filesystem::path& bundles,
                                            std::string_view application_version);

}  // namespace clipmora

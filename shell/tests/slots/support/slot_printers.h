#pragma once

// How test failures show slot states and boot actions.

#include <ostream>

#include "slots/boot_slot.h"
#include "slots/slot_state.h"

namespace clipmora {

inline void PrintTo(const PersistedState& state, std::ostream* out) { *out << persisted_state_text(state); }

inline void PrintTo(BootAction action, std::ostream* out) {
  constexpr const char* names[] = {"reseed", "keep", "trial_boot", "roll_back"};
  *out << names[static_cast<int>(action)];
}

}  // namespace clipmora

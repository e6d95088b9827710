#pragma once

// The runtime status shown to the page: the shell's version and the active
// slot's version, letter and pending confirmation.

#include <string>

#include "slots/runtime_store.h"

namespace clipmora {

struct RuntimeStatus {
  std::string shell_version;
  std::string runtime_version;  // "none" without a state
  std::string active_slot;      // "a", "b", or "none" without a state
  bool pending_health_check = false;
  bool development_mode = false;  // always false

  bool operator==(const RuntimeStatus&) const = default;
};

// The status of the store's state: the shell's version, then the active
// slot's letter, runtime version and pending flag ("none", "none" and false
// without a state), development mode off.
RuntimeStatus runtime_status_of_state(const RuntimeStore& store);

// {"shellVersion":…,"runtimeVersion":…,"activeSlot":…,"pendingHealthCheck":…,
// "developmentMode":…}: compact, members in this order.
std::string runtime_status_to_json(const RuntimeStatus& status);

}  // namespace clipmora

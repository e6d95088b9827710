#include "slots/runtime_status.h"

#include <nlohmann/json.hpp>

#include "slots/versions.h"

namespace clipmora {

RuntimeStatus runtime_status_of_state(const RuntimeStore& store) {
  RuntimeStatus status{std::string(kShellVersion), "none", "none", false, false};
  if (store.state) {
    status.runtime_version = store.state->runtime_version;
    status.active_slot = std::string(slot_letter(store.state->active_slot));
    status.pending_health_check = store.state->pending_health_check;
  }
  return status;
}

std::string runtime_status_to_json(const RuntimeStatus& status) {
  nlohmann::ordered_json object;
  object["shellVersion"] = status.shell_version;
  object["runtimeVersion"] = status.runtime_version;
  object["activeSlot"] = status.active_slot;
  object["pendingHealthCheck"] = status.pending_health_check;
  object["developmentMode"] = status.development_mode;
  // Versions come from records read as UTF-8; a stray byte would be replaced
  // rather than fail the answer.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace clipmora

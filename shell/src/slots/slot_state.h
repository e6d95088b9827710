#pragma once

// The slot state file `bundles/state.json`: which of the two slots boots,
// which was last confirmed healthy, and whether the active one still awaits
// its confirmation.
//
// Written pretty (two spaces, ": ", eight lines, no line feed after "}").
// Read strictly: one object with the six members in any order (other names
// skipped with their values), each exactly once, or an array of the six in
// the order below; only blanks around it. Anything else (an empty file, a
// byte-order mark, a slot other than "a" or "b", trailing text) is no state.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

enum class Slot { a, b };
const JsonEnumFormat<Slot>& json_enum_format(std::type_identity<Slot>);

// "a" or "b", as files, folders and the status write it.
std::string_view slot_letter(Slot slot);
// The slot that is not `slot`.
Slot other_slot(Slot slot);

struct PersistedState {
  Slot active_slot = Slot::a;
  Slot last_known_good_slot = Slot::a;
  std::string runtime_version;
  std::string last_known_good_version;
  bool pending_health_check = false;  // the active slot is not confirmed yet
  bool boot_attempted = false;        // ... and has been booted once

  bool operator==(const PersistedState&) const = default;
};
const JsonRecordFormat<PersistedState>& json_record_format(std::type_identity<PersistedState>);

std::string persisted_state_text(const PersistedState& state);
// The state a text holds, or none when it breaks any reading rule.
std::optional<PersistedState> parse_persisted_state(std::string_view text);

}  // namespace clipmora

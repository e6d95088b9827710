/*
 * Maps the slot enumeration to its letters and PersistedState to its six JSON members, and turns a
 * state into pretty text and back. Both slot members go through a codec that insists on a JSON
 * string before handing over to the generic enumeration reading. The text reader and the value
 * reader both check this, so neither accepts the object form. A text that fails any reading rule
 * gives no state at all.
 */
#include "slots/slot_state.h"

namespace clipmora {

namespace {

// A slot is the JSON string "a" or "b" and nothing else: the one-member
// object form that enumerations otherwise accept ({"a": null}) is refused.
struct SlotTextCodec : JsonEnumCodec<Slot> {
  // The next character is checked before handing over, so anything but an opening quote is refused
  // as the wrong kind before the base reader sees it.
  bool read_text(JsonTextReader& reader, Slot& out) const {
    if (reader.peek() != '"') return reader.fail_wrong_kind("a slot letter");
    return JsonEnumCodec<Slot>::read_text(reader, out);
  }
  Status read_value(const JsonValue& value, Slot& out) const {
    if (!value.is_string()) return fail("a slot letter is a string");
    return JsonEnumCodec<Slot>::read_value(value, out);
  }
};

}  // namespace

// A function-local static, built once on the first call; slot_letter and every reader share this
// one table.
const JsonEnumFormat<Slot>& json_enum_format(std::type_identity<Slot>) {
  static const JsonEnumFormat<Slot> format{
      {Slot::a, "a"},
      {Slot::b, "b"},
  };
  return format;
}

std::string_view slot_letter(Slot slot) { return json_enum_format(std::type_identity<Slot>{}).text_of(slot); }

// With only two slots, a maps to b and anything else, which can only be b, maps to a.
Slot other_slot(Slot slot) { return slot == Slot::a ? Slot::b : Slot::a; }

const JsonRecordFormat<PersistedState>& json_record_format(std::type_identity<PersistedState>) {
  // All six members are required, and only the two slot members use SlotTextCodec, so each slot
  // must be the string "a" or "b".
  static const JsonRecordFormat<PersistedState> format("PersistedState", JsonStrictness::lenient, {
      required_member("activeSlot", &PersistedState::active_slot, SlotTextCodec{}),
      required_member("lastKnownGoodSlot", &PersistedState::last_known_good_slot, SlotTextCodec{}),
      required_member("runtimeVersion", &PersistedState::runtime_version),
      required_member("lastKnownGoodVersion", &PersistedState::last_known_good_version),
      required_member("pendingHealthCheck", &PersistedState::pending_health_check),
      required_member("bootAttempted", &PersistedState::boot_attempted),
  });
  return format;
}

std::string persisted_state_text(const PersistedState& state) { return write_pretty_json(state); }

std::optional<PersistedState> parse_persisted_state(std::string_view text) {
  // Any reading failure collapses to nullopt, its message dropped; callers learn only that the
  // text holds no state.
  auto state = read_json_text<PersistedState>(text);
  if (!state) return std::nullopt;
  return std::move(state).value();
}

}  // namespace clipmora

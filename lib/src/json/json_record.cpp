/*
 * Carries out the record rules over a member table of names and classes, with no knowledge of the
 * struct. It reads from JSON text through a JsonTextReader, reads from a generic value, builds
 * generic values and writes pretty output. The typed JsonRecordFormat supplies the four per-member
 * virtual hooks. This code decides which member a name or position maps to, tracks which members
 * were seen and builds the refusal messages. Objects match members by name and arrays by position.
 * The members seen in one object are kept as bits of a 64-bit word.
 */
#include "json/json_record.h"

#include <cassert>

#include "json/json_found_value.h"
#include "json/json_reading_messages.h"

namespace clipmora {

namespace {

// Members that may be missing from the end of an array.
bool may_be_left_off(JsonMemberClass member_class) {
  // A plain optional member is not included: its element must stand in an array, though it may be
  // null.
  return member_class == JsonMemberClass::defaulted || member_class == JsonMemberClass::optional_defaulted;
}

// The constructor's assert keeps index below 64; a larger shift would be undefined.
std::uint64_t bit_of(std::size_t index) { return std::uint64_t{1} << index; }

std::vector<std::string_view> names_of(const auto& members) {
  std::vector<std::string_view> names;
  for (const auto& member : members) names.push_back(member.name);
  return names;
}

}  // namespace

// type_text_ is declared before length_text_, and members_ last, so both texts can be built from
// type_text_ and members before members is moved. "Clip" with 4 members gives "struct Clip" and
// "struct Clip with 4 elements"; 1 member gives "... with 1 element".
JsonRecordShape::JsonRecordShape(std::string_view type_name, JsonStrictness strictness,
                                 std::vector<MemberShape> members)
    : type_text_("struct " + std::string(type_name)),
      length_text_(type_text_ + " with " + std::to_string(members.size()) +
                   (members.size() == 1 ? " element" : " elements")),
      expected_names_(expected_names_text(names_of(members))),
      strictness_(strictness),
      members_(std::move(members)) {
  // The members seen in one object are kept as bits of one word.
  assert(!members_.empty() && members_.size() <= 64);
}

// A linear scan with exact byte comparison, at most 64 entries.
std::optional<std::size_t> JsonRecordShape::member_index(std::string_view name) const {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].name == name) return i;
  }
  return std::nullopt;
}

std::string JsonRecordShape::unknown_field(std::string_view name) const {
  return unknown_field_message(name, expected_names_);
}

// Returns the lowest index, so the message names the first missing required member in declaration
// order.
std::optional<std::size_t> JsonRecordShape::first_missing_required(std::uint64_t seen) const {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].member_class == JsonMemberClass::required && (seen & bit_of(i)) == 0) return i;
  }
  return std::nullopt;
}

bool JsonRecordShape::read_record_text(JsonTextReader& reader, void* record) const {
  switch (reader.peek()) {
    case '{':
      if (!reader.open_object()) return false;
      // The result of reading the members is handed to close_object, which gives the final answer.
      return reader.close_object(read_object_members(reader, record));
    case '[':
      if (!reader.open_array()) return false;
      return reader.close_array(read_array_members(reader, record));
    default:
      // Anything but an object or an array is refused, naming "struct X".
      return reader.fail_wrong_kind(type_text_);
  }
}

// Unknown names are refused when the record is strict and skipped with their values when it is
// lenient. A duplicate is refused before its value is read. Required members are checked only
// after the last key.
bool JsonRecordShape::read_object_members(JsonTextReader& reader, void* record) const {
  std::uint64_t seen = 0;
  JsonEntries entries;
  for (;;) {
    std::string_view name;
    bool present = false;
    if (!reader.next_key(entries, name, present)) return false;
    if (!present) break;
    const auto index = member_index(name);
    if (!index) {
      if (strictness_ == JsonStrictness::strict) return reader.fail_unplaced(unknown_field(name));
      if (!reader.read_colon() || !reader.skip_value()) return false;
      continue;
    }
    if ((seen & bit_of(*index)) != 0) return reader.fail_unplaced(duplicate_field_message(members_[*index].name));
    seen |= bit_of(*index);
    if (!reader.read_colon() || !read_member_text(*index, reader, record)) return false;
  }
  if (const auto missing = first_missing_required(seen)) {
    return reader.fail_unplaced(missing_field_message(members_[*missing].name));
  }
  return true;
}

// Members are matched by position. When the elements run out, only defaulted kinds may be left
// off. With 3 members and only the first present, a required second member gives "invalid length
// 1, expected struct X with 3 elements".
bool JsonRecordShape::read_array_members(JsonTextReader& reader, void* record) const {
  JsonEntries entries;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    bool present = false;
    if (!reader.next_element(entries, present)) return false;
    if (!present) {
      if (may_be_left_off(members_[i].member_class)) continue;
      return reader.fail_unplaced(invalid_length_message(i, length_text_));
    }
    if (!read_member_text(i, reader, record)) return false;
  }
  // More elements than members are refused when the array is closed.
  return true;
}

// A member's refusal gets the member's name put in front of its place through within_member, for
// array elements as well as object members. A generic object cannot hold one name twice, so no
// duplicate check is needed.
Status JsonRecordShape::read_record_value(const JsonValue& value, void* record) const {
  if (value.is_object()) {
    // The generic object keeps its members in byte order of their names.
    std::uint64_t seen = 0;
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      const auto index = member_index(name);
      if (!index) {
        if (strictness_ == JsonStrictness::strict) return fail(unknown_field(name));
        continue;
      }
      seen |= bit_of(*index);
      if (auto status = read_member_value(*index, member, record); !status) {
        return fail(within_member(status.error(), members_[*index].name));
      }
    }
    if (const auto missing = first_missing_required(seen)) return fail(missing_field_message(members_[*missing].name));
    return {};
  }
  if (value.is_array()) {
    const auto& elements = value.get_ref<const JsonValue::array_t&>();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i < elements.size()) {
        if (auto status = read_member_value(i, elements[i], record); !status) {
          return fail(within_member(status.error(), members_[i].name));
        }
      } else if (!may_be_left_off(members_[i].member_class)) {
        return fail(invalid_length_message(i, length_text_));
      }
    }
    // Extra elements are refused after all members have been read. Four elements for 3 members
    // gives "invalid length 4, expected fewer elements in array".
    if (elements.size() > members_.size()) {
      return fail(invalid_length_message(elements.size(), "fewer elements in array"));
    }
    return {};
  }
  // For example "invalid type: string \"x\", expected struct Clip".
  return fail(invalid_type_message(describe_found_value(value), type_text_));
}

// Every member is written, a missing optional as whatever its codec gives. insert_or_assign lets a
// later table entry with the same name replace an earlier one.
JsonValue JsonRecordShape::record_to_value(const void* record) const {
  JsonValue object = JsonValue::object();
  auto& members = object.get_ref<JsonValue::object_t&>();
  for (std::size_t i = 0; i < members_.size(); ++i) {
    members.insert_or_assign(std::string(members_[i].name), member_to_value(i, record));
  }
  return object;
}

// Keys come in declaration order. The caller opens and closes the object around them.
void JsonRecordShape::write_record_members(JsonPrettyWriter& writer, const void* record) const {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    writer.key(members_[i].name);
    write_member(i, writer, record);
  }
}

}  // namespace clipmora

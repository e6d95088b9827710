/*
 * Matches enumeration texts for JsonEnumFormat and works by position in the table. The shape holds
 * the texts and a prebuilt list of expected names, which every unknown-variant refusal uses.
 * Reading from text accepts a string, or a one-member object whose value is a unit. Generic values
 * follow the same two forms. Both paths resolve names through index_of.
 */
#include "json/json_enum.h"

#include "json/json_found_value.h"
#include "json/json_reading_messages.h"

namespace clipmora {

JsonEnumShape::JsonEnumShape(std::vector<std::string_view> texts)
    : texts_(std::move(texts)), expected_(expected_names_text(texts_)) {}

std::optional<std::size_t> JsonEnumShape::index_of(std::string_view text) const {
  // The search runs in table order, so if a text appears twice its first position wins.
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (texts_[i] == text) return i;
  }
  return std::nullopt;
}

std::string JsonEnumShape::unknown_variant(std::string_view text) const {
  return unknown_variant_message(text, expected_);
}

bool JsonEnumShape::read_variant_name(JsonTextReader& reader, std::size_t& index) const {
  std::string_view name;
  if (!reader.read_string_view(name, "variant identifier")) return false;
  return read_key_text(reader, name, index);
}

bool JsonEnumShape::read_key_text(JsonTextReader& reader, std::string_view key, std::size_t& index) const {
  const auto found = index_of(key);
  // The refusal is placed at the consumed position, right after the name just read.
  if (!found) return reader.fail_at_consumed(unknown_variant(key));
  index = *found;
  return true;
}

bool JsonEnumShape::read_text(JsonTextReader& reader, std::size_t& index) const {
  switch (reader.peek()) {
    case '"':
      return read_variant_name(reader, index);
    case '{': {
      // leave_nesting runs whether or not the member reads succeed, which keeps the nesting depth
      // balanced.
      if (!reader.enter_nesting()) return false;
      reader.eat();
      const bool ok = read_variant_name(reader, index) && reader.read_colon() && reader.read_unit();
      reader.leave_nesting();
      if (!ok) return false;
      // The object holds that one member and nothing more.
      const int c = reader.peek();
      if (c == '}') {
        reader.eat();
        return true;
      }
      // After the one member anything but "}" is refused: end of input as EOF in an object, and a
      // comma or second member as "expected value".
      return reader.fail_at_consumed(c == JsonTextReader::end_of_text ? "EOF while parsing an object"
                                                                       : "expected value");
    }
    case JsonTextReader::end_of_text:
      return reader.fail_at_peeked("EOF while parsing a value");
    default:
      return reader.fail_at_peeked("expected value");
  }
}

Status JsonEnumShape::match_value_name(std::string_view text, std::size_t& index) const {
  const auto found = index_of(text);
  if (!found) return fail(unknown_variant(text));
  index = *found;
  return {};
}

Status JsonEnumShape::read_value(const JsonValue& value, std::size_t& index) const {
  if (value.is_string()) return match_value_name(value.get_ref<const std::string&>(), index);
  if (!value.is_object()) return fail(invalid_type_message(describe_found_value(value), "string or map"));
  const auto& members = value.get_ref<const JsonValue::object_t&>();
  // An input such as {} or {"a":null,"b":null} fails here, before any name is looked up.
  if (members.size() != 1) return fail(invalid_value_message("map", "map with a single key"));
  const auto& [name, content] = *members.begin();
  if (auto status = match_value_name(name, index); !status) return status;
  // An input such as {"ai-select": 3} matches the name but is still refused, because its content
  // is not null.
  if (!content.is_null()) return fail(invalid_type_message(describe_found_value(content), "unit"));
  return {};
}

}  // namespace clipmora

#include "json/json_reading_messages.h"

namespace clipmora {

namespace {

std::string quoted_name(std::string_view name) {
  std::string out = "`";
  out.append(name);
  out.push_back('`');
  return out;
}

}  // namespace

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out.append(expected);
  return out;
}

std::string missing_field_message(std::string_view name) { return "missing field " + quoted_name(name); }

std::string duplicate_field_message(std::string_view name) { return "duplicate field " + quoted_name(name); }

std::string unknown_field_message(std::string_view name, std::string_view expected) {
  std::string out = "unknown field " + quoted_name(name) + ", expected ";
  out.append(expected);
  return out;
}

std::string unknown_variant_message(std::string_view name, std::string_view expected) {
  std::string out = "unknown variant " + quoted_name(name) + ", expected ";
  out.append(expected);
  return out;
}

std::string expected_names_text(std::span<const std::string_view> names) {
  if (names.size() == 1) return quoted_name(names[0]);
  if (names.size() == 2) return quoted_name(names[0]) + " or " + quoted_name(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(quoted_name(names[i]));
  }
  return out;
}

}  // namespace clipmora

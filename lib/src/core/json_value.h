#pragma once

// The generic JSON value. Its objects keep their members sorted
// by name in byte order, which is the order every protocol line and method
// result is written in. Numbers keep their form: unsigned, negative or float.

#include <nlohmann/json.hpp>

#include <string>

namespace clipmora {

using JsonValue = nlohmann::json;

// The text of member `name` of `object`; none when `object` is no object or
// holds no text by that name.
inline const std::string* string_member(const JsonValue& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace clipmora

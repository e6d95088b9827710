#pragma once

// An optional value as a member of a record written in its declared order:
// the value, or null.

#include <optional>

#include <nlohmann/json.hpp>

namespace clipmora {

template <class T>
nlohmann::ordered_json nullable_json(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace clipmora

#pragma once

// The generic JSON value. Its objects keep their members sorted
// by name in byte order, which is the order every protocol line and method
// result is written in. Numbers keep their form: unsigned, negative or float.

#include <nlohmann/json.hpp>

namespace clipmora {

using JsonValue = nlohmann::json;

}  // namespace clipmora

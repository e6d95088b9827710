#pragma once

// The compact form of a JSON value as the engine writes it on its output:
// no white space, members in byte order of their names at every level,
// standard escapes only, everything else as raw UTF-8.

#include <string>

#include "formats/json_value.h"

namespace clipmora {

std::string write_wire_json(const JsonValue& value);

}  // namespace clipmora

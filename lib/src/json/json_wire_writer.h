#pragma once

// The compact form of a JSON value, as protocol lines and results are written:
// no white space, members in byte order of their names at every level (the
// generic value keeps them so), strings escaped as append_json_string does,
// floats as float_text does and `null` for one that is not finite.

#include <string>

#include "core/json_value.h"

namespace clipmora {

std::string write_wire_json(const JsonValue& value);

}  // namespace clipmora

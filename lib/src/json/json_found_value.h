#pragma once

// How reading refusals describe the value they found in place of the expected
// one: "null", "boolean `true`", "integer `-1`", "floating point `5.0`",
// "string \"a\\\"b\"", "sequence", "map".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_value.h"

namespace clipmora {

std::string describe_found_unsigned(std::uint64_t value);
std::string describe_found_negative(std::int64_t value);
std::string describe_found_float(double value);
// "string " and the text in its debug form: between double quotes, with `\"`,
// `\\`, `\n`, `\r`, `\t`, and every other control character and combining mark
// (Grapheme_Extend) as `\u{hex}`; a byte that is not UTF-8 shows as U+FFFD.
std::string describe_found_string(std::string_view text);
std::string describe_found_value(const JsonValue& value);

}  // namespace clipmora

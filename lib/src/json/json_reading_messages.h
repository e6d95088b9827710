#pragma once

// The texts of the reading refusals that concern values and records (the
// syntax refusals of JSON text are the text reader's). They are the JSON
// reader's own wording and reach users unchanged, behind the caller's sentence.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace clipmora {

std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view name);
std::string duplicate_field_message(std::string_view name);
// `expected` is a list made by expected_names_text.
std::string unknown_field_message(std::string_view name, std::string_view expected);
std::string unknown_variant_message(std::string_view name, std::string_view expected);

// The list of an "unknown field" or "unknown variant" message: "`a`",
// "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names_text(std::span<const std::string_view> names);

}  // namespace clipmora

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

// Where a value reader's refusal lies, said after it: the refusal of a
// value inside a record, a list or a map gets the step to that value
// (a member's name, "[2]" for an element, "[\"key\"]" for a map's entry)
// in front of the place it already names, if any: "missing field `text`"
// inside the third hook of a plan's `hooks` reads "missing field `text` at
// `hooks[2]`", and inside the request's `plan`, "... at `plan.hooks[2]`".
std::string within_member(std::string message, std::string_view name);
std::string within_element(std::string message, std::size_t index);
std::string within_entry(std::string message, std::string_view key);

// The refusal as a whole reading gives it: a place of one step is left
// out, so that the outermost value, its own members and the fields of a
// record such a member holds are refused with the reading rules' plain
// messages ("invalid type: null, expected a string" for a member `note`,
// "missing field `jobId`" inside `request`), and only a refusal nested
// deeper says where it lies.
std::string outermost_refusal(std::string message);

// The list of an "unknown field" or "unknown variant" message: "`a`",
// "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names_text(std::span<const std::string_view> names);

}  // namespace clipmora

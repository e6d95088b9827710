#pragma once

// Random identifiers for transient file names.

#include <cstddef>
#include <string>
#include <string_view>

namespace clipmora {

// The length of a UUID's text.
inline constexpr std::size_t kUuidLength = 36;

// A random version-4 UUID in its 36-character lower-case hyphenated form,
// from the operating system's random source.
std::string random_uuid_v4();

// Whether the text has that form: lower-case hexadecimal digits in groups
// of 8, 4, 4, 4 and 12, joined by hyphens.
bool is_uuid(std::string_view text);

}  // namespace clipmora

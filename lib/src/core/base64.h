#pragma once

// Base64 in the standard alphabet (RFC 4648, section 4), always padded with
// "=" to a multiple of four characters.

#include <optional>
#include <string>
#include <string_view>

namespace clipmora {

std::string encode_base64(std::string_view bytes);

// The bytes of a canonical text: only alphabet characters, a length that is a
// multiple of four, "=" only as the last one or two characters and unused low
// bits zero. Anything else gives none.
std::optional<std::string> decode_base64(std::string_view text);

// The bytes of a Base64 text as a file or a setting holds it: read as UTF-8
// (each ill-formed sequence becomes U+FFFD), White_Space removed from both
// ends, the rest decoded as by decode_base64 (so a line break inside the
// text is refused).
std::optional<std::string> decode_trimmed_base64(std::string_view text);

}  // namespace clipmora

#pragma once

// Text of recognised speech: whisper.cpp hands out raw bytes that need not be
// valid UTF-8 (a character may be split between tokens), and the speech logic
// measures texts by their visible characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace clipmora {

// The bytes as UTF-8, each ill-formed sequence (maximal subpart) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The text without the white space at both ends. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The number of characters that are not white space, over all the texts.
// Expects valid UTF-8.
std::size_t count_non_space_chars(const std::vector<std::string_view>& texts);

}  // namespace clipmora

#pragma once

// UTF-8 text: checks of input text, decoding, white space and measures.
// Text from outside (whisper.cpp's tokens, file names, ffprobe's output) need
// not be valid UTF-8; what the programs answer always is.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipmora {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// True for the characters with the Unicode White_Space property: U+0009..
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// True when the text is empty or holds only White_Space characters. Text
// that is not valid UTF-8 is not white space.
bool is_unicode_white_space_only(std::string_view text);

// Decodes the character that starts at `index` and moves `index` behind it.
// Returns false, with `index` one byte further, for a malformed sequence.
bool next_utf8_code_point(std::string_view text, std::size_t& index, char32_t& code_point);

// The number of characters, each malformed byte counting as one.
std::size_t utf8_character_count(std::string_view text);

// The longest beginning of `text` of at most `bytes` bytes that ends at the
// end of a character: a cut UTF-8 text stays UTF-8.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

// The bytes as UTF-8, each ill-formed sequence (maximal subpart) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// A path as the programs answer it: UTF-8 text, with any part that is not
// valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path that a text from the interface names; none when the text holds a
// NUL character, which no file name can hold (the operating system would read
// the path only up to it, and so name another file). Every path or folder
// that a request names becomes a path here.
std::optional<std::filesystem::path> path_from_text(std::string_view text);

// The text without the White_Space at both ends. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The pieces of the text between White_Space characters, in order, without
// empty ones. A malformed byte counts as a character that is not white space.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The number of characters that are not White_Space, over all the texts.
// Expects valid UTF-8.
std::size_t count_non_space_chars(const std::vector<std::string_view>& texts);

}  // namespace clipmora

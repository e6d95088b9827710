#pragma once

// UTF-8 checks of input text.

#include <string_view>

namespace clipmora {

bool is_valid_utf8(std::string_view text);

// True when the text is empty or holds only characters with the Unicode
// White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Valid UTF-8 expected.
bool is_unicode_white_space_only(std::string_view text);

}  // namespace clipmora

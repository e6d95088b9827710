/*
 * Finds the first and last alphanumeric code point by decoding the UTF-8 with ICU. It cuts the
 * word to that range and lowercases it under the root locale.
 */
#include "speech/word_edge_trimming.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace clipmora {
namespace {

bool is_alphanumeric(UChar32 c) {
  // U8_NEXT yields a negative value for ill-formed bytes. Such bytes are never alphanumeric, so
  // they fall away at the edges but stay inside the word.
  if (c < 0) return false;  // an ill-formed byte sequence
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

std::string trim_word_edges(std::string_view word) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
  // U8_NEXT works with 32-bit signed offsets and lengths.
  const auto length = static_cast<std::int32_t>(word.size());
  std::int32_t first = -1;
  std::int32_t last_end = -1;
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // For "«Hello!»", first lands on H and last_end just after o, so the result is "hello".
    if (!is_alphanumeric(c)) continue;
    if (first < 0) first = start;
    last_end = at;
  }
  if (first < 0) return {};

  const icu::UnicodeString kept = icu::UnicodeString::fromUTF8(
      word.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last_end - first)));
  std::string lowered;
  // The root locale applies no language-specific casing rules. The copy is needed because toLower
  // changes its string and kept is const.
  icu::UnicodeString(kept).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

}  // namespace clipmora

/*
 * Decodes UTF-8 one code point at a time; validation, character counting and the white-space test
 * all walk the text through next_utf8_code_point. A bad sequence moves the index by one byte and
 * returns false, so a caller that keeps going still reaches the end.
 */
#include "formats/utf8_text.h"

namespace clipmora {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t utf8_character_count(std::string_view text) {
  std::size_t count = 0;
  char32_t ignored = 0;
  // One count per step, so each malformed byte counts as a character: 'a', 0xFF, 'b' gives 3.
  for (std::size_t index = 0; index < text.size(); ++count) next_utf8_code_point(text, index, ignored);
  return count;
}

bool next_utf8_code_point(std::string_view text, std::size_t& index, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    code_point = lead;
    ++index;
    return true;
  }
  std::size_t length = 0;
  char32_t minimum = 0;
  // Leads 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would pass U+10FFFF,
  // so they fail at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    minimum = 0x80;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    minimum = 0x800;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    minimum = 0x10000;
    code_point = lead & 0x07;
  } else {
    ++index;
    return false;
  }
  // A sequence cut off by the end fails here, before any byte past the end is read.
  if (text.size() - index < length) {
    ++index;
    return false;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(index + i))) {
      ++index;
      return false;
    }
    code_point = (code_point << 6) | (byte(index + i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80 80
  // gives 0x110000) and surrogates.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    ++index;
    return false;
  }
  index += length;
  return true;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size()) {
    // Runs of ASCII are the common case; skip them eight bytes at a time.
    while (index + 8 <= text.size()) {
      unsigned char any_high = 0;
      for (std::size_t i = 0; i < 8; ++i) any_high |= static_cast<unsigned char>(text[index + i]);
      // index still points at the block's start, so the decoder resumes at its first byte.
      if (any_high & 0x80) break;
      index += 8;
    }
    if (index == text.size()) break;
    char32_t code_point;
    if (!next_utf8_code_point(text, index, code_point)) return false;
  }
  return true;
}

bool is_unicode_white_space_only(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size()) {
    char32_t code_point;
    if (!next_utf8_code_point(text, index, code_point) || !is_unicode_white_space(code_point)) return false;
  }
  return true;
}

}  // namespace clipmora

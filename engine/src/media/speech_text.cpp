/*
 * Handles recognised speech text at the byte level. decode_utf8_lossy walks the bytes with
 * well_formed_length, which enforces the Unicode well-formed byte ranges and tells how many bytes
 * of a bad sequence one U+FFFD replaces. next_char and previous_char decode without checking
 * anything, so trim_white_space and count_non_space_chars, which step through text with them, rely
 * on input that is already valid UTF-8.
 */
#include "media/speech_text.h"

#include <cstdint>

#include "formats/utf8_text.h"

namespace clipmora {
namespace {

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed;
// `consumed` is then the length of its maximal subpart (at least 1).
std::size_t well_formed_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  consumed = 1;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  // The second byte's range is narrowed for E0 and F0 to exclude overlong forms, for ED to exclude
  // surrogates, and for F4 to stay at or below U+10FFFF. Leads C0, C1, F5–FF and stray
  // continuation bytes go to the else branch and return 0 with consumed at 1.
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }

  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off at the end is ill-formed. For example, a trailing E2 82 gives consumed 2,
    // so one U+FFFD replaces both bytes.
    if (at + k >= bytes.size()) return 0;
    const std::uint8_t b = byte(at + k);
    const std::uint8_t low = k == 1 ? second_low : 0x80;
    const std::uint8_t high = k == 1 ? second_high : 0xBF;
    if (b < low || b > high) return 0;
    // For E2 82 41, the second byte passes and consumed becomes 2, then 41 fails. E2 82 become one
    // U+FFFD, and 41 is read as the next character.
    consumed = k + 1;
  }
  return length;
}

// Decodes the character at `at` of valid UTF-8 text and moves past it.
char32_t next_char(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  // The length comes from the lead byte alone, with no validation.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // This clamp keeps a truncated tail from reading past the end of the text.
  if (at + length > text.size()) length = text.size() - at;
  // For example, C3 A9 gives (0xC3 & 0x1F) = 3, then (3 << 6) | (0xA9 & 0x3F) = 0xE9.
  char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(at + k) & 0x3F);
  at += length;
  return c;
}

// Decodes the character that ends just before `end` of valid UTF-8 text and
// moves `end` to its first byte.
char32_t previous_char(std::string_view text, std::size_t& end) {
  // Requires end > 0. It steps back over continuation bytes (10xxxxxx) to the lead byte.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t at = start;
  const char32_t c = next_char(text, at);
  end = start;
  return c;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = well_formed_length(bytes, at, consumed);
    if (length == 0) {
      // EF BF BD is the UTF-8 encoding of U+FFFD.
      out.append("\xEF\xBF\xBD");
      // consumed is at least 1, so the loop always advances.
      at += consumed;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    // The decode advances a copy, so `begin` moves only past characters that are white space.
    if (!is_unicode_white_space(next_char(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // The backward scan stops at `begin`, so text that is all white space gives an empty view.
  while (end > begin) {
    std::size_t previous = end;
    if (!is_unicode_white_space(previous_char(text, previous))) break;
    end = previous;
  }
  // The result is a view into the argument, so the caller's text must outlive it.
  return text.substr(begin, end - begin);
}

std::size_t count_non_space_chars(const std::vector<std::string_view>& texts) {
  std::size_t count = 0;
  for (std::string_view text : texts) {
    std::size_t at = 0;
    while (at < text.size()) {
      // next_char moves `at` forward by itself, so the loop needs no separate increment.
      if (!is_unicode_white_space(next_char(text, at))) ++count;
    }
  }
  return count;
}

}  // namespace clipmora

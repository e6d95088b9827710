/*
 * Encodes bytes three at a time into four alphabet characters, and decodes them back only from
 * canonical text; decode_trimmed_base64 first makes the text valid UTF-8 and cuts White_Space from
 * its ends.
 */
#include "core/base64.h"

#include <cstdint>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

// The index of each character is its six-bit value; encoding indexes this table and sextet_of
// inverts it by ranges.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits of an alphabet character, or -1.
int sextet_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string text;
  // Four characters for each started group of three bytes: 4 bytes reserve 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (static_cast<std::uint8_t>(bytes[at]) << 16) |
                                (static_cast<std::uint8_t>(bytes[at + 1]) << 8) |
                                static_cast<std::uint8_t>(bytes[at + 2]);
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(kAlphabet[(group >> 6) & 63]);
    text.push_back(kAlphabet[group & 63]);
  }
  // One or two trailing bytes are filled with zero bits; "Ma" gives group 0x4D6100, sextets 19, 22
  // and 4, and the text "TWE=".
  const std::size_t rest = bytes.size() - at;
  if (rest == 0) return text;
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 16;
  if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
  text.push_back(kAlphabet[(group >> 18) & 63]);
  text.push_back(kAlphabet[(group >> 12) & 63]);
  text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
  text.push_back('=');
  return text;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Only the last group may hold padding; "AB==" gives padding 2, and an "=" anywhere else fails
  // in sextet_of below.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const std::size_t data_characters = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int sextet = 0;
      // Padding positions count as zero sextets, so every group still holds 24 bits.
      if (i < data_characters) {
        sextet = sextet_of(text[at + i]);
        if (sextet < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(sextet);
    }
    bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (data_characters == 2) {
      // Two characters carry one byte; the leftover bits must be zero.
      if ((group & 0xFFFF) != 0) return std::nullopt;
      continue;
    }
    bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (data_characters == 3) {
      // Three characters carry two bytes; "TWF=" leaves 0x40 in the low byte and is refused, while
      // "TWE=" gives "Ma".
      if ((group & 0xFF) != 0) return std::nullopt;
      continue;
    }
    bytes.push_back(static_cast<char>(group & 0xFF));
  }
  return bytes;
}

std::optional<std::string> decode_trimmed_base64(std::string_view text) {
  // Repaired first, because trim_white_space walks backwards and needs valid UTF-8.
  const std::string valid = decode_utf8_lossy(text);
  return decode_base64(trim_white_space(valid));
}

}  // namespace clipmora

/*
 * Encodes bytes three at a time into four alphabet characters, then finishes a trailing one or two
 * bytes with "=" padding.
 */
#include "core/base64.h"

#include <cstdint>

namespace clipmora {

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Exact output size: for 5 bytes, (5 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // Casting through unsigned char keeps bytes above 127 from sign-extending into the high bits.
    const auto triple = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16 |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                        static_cast<unsigned char>(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(triple >> shift) & 0x3F]);
  }
  const std::size_t left = bytes.size() - at;
  if (left == 0) return text;
  // One byte left, "f", gives "Zg=="; two, "fo", give "Zm8=".
  std::uint32_t rest = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
  if (left == 2) rest |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  text.push_back(kAlphabet[(rest >> 18) & 0x3F]);
  text.push_back(kAlphabet[(rest >> 12) & 0x3F]);
  text.push_back(left == 2 ? kAlphabet[(rest >> 6) & 0x3F] : '=');
  text.push_back('=');
  return text;
}

}  // namespace clipmora

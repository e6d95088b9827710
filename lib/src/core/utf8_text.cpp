/*
 * Decodes UTF-8 strictly, one sequence at a time, through decode_sequence; the public helpers
 * count, cut, validate, trim, split and repair text on top of it. next_utf8_code_point advances by
 * a whole sequence, or by one byte over an ill-formed one, which lets every loop walk any bytes to
 * their end. decode_utf8_lossy instead skips the maximal subpart, so each ill-formed stretch gives
 * one U+FFFD. trim_white_space walks backwards with previous_code_point, which needs valid text.
 */
#include "core/utf8_text.h"

namespace clipmora {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The one UTF-8 decoder. Decodes the sequence at `index` into
// `code_point` and returns its length; returns 0 for an ill-formed sequence,
// with `subpart` set to the length of its maximal subpart (at least 1).
// Inlined: the validity check of every document read calls it per character.
[[gnu::always_inline]] inline std::size_t decode_sequence(std::string_view text, std::size_t index, char32_t& code_point,
                                                         std::size_t& subpart) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(index);
  // subpart stays 1 for a byte that starts no sequence and grows with each continuation byte
  // accepted.
  subpart = 1;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte leads begin at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off by the end of the text is ill-formed; subpart keeps the bytes accepted so
    // far.
    if (index + k >= text.size()) return 0;
    const unsigned char b = byte(index + k);
    // Only the second byte has a narrowed range; the later ones may be any continuation byte from
    // 0x80 to 0xBF.
    const unsigned char low = k == 1 ? second_low : 0x80;
    const unsigned char high = k == 1 ? second_high : 0xBF;
    if (b < low || b > high) return 0;
    code_point = (code_point << 6) | (b & 0x3F);
    subpart = k + 1;
  }
  return length;
}

// Decodes the character that ends just before `end` of valid UTF-8 text and
// moves `end` to its first byte.
char32_t previous_code_point(std::string_view text, std::size_t& end) {
  // Steps back over continuation bytes to the lead byte; in valid text that is at most three
  // steps.
  std::size_t start = end - 1;
  while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  std::size_t at = start;
  char32_t c = 0;
  next_utf8_code_point(text, at, c);
  end = start;
  return c;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool next_utf8_code_point(std::string_view text, std::size_t& index, char32_t& code_point) {
  std::size_t subpart = 0;
  const std::size_t length = decode_sequence(text, index, code_point, subpart);
  // An ill-formed sequence moves the index by only one byte, so the next call starts at its second
  // byte.
  index += length == 0 ? 1 : length;
  return length != 0;
}

std::size_t utf8_character_count(std::string_view text) {
  std::size_t count = 0;
  char32_t ignored = 0;
  // Each step counts once: "\xE2\x82" counts 2, once for the failed lead and once for the lone
  // continuation byte.
  for (std::size_t index = 0; index < text.size(); ++count) next_utf8_code_point(text, index, ignored);
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = 0;
  char32_t ignored = 0;
  // Every index up to `bytes` lies inside the text, which is longer.
  for (std::size_t index = 0; index <= bytes; next_utf8_code_point(text, index, ignored)) end = index;
  return text.substr(0, end);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size()) {
    // Runs of ASCII are the common case; skip them eight bytes at a time.
    while (index + 8 <= text.size()) {
      unsigned char any_high = 0;
      // The OR of eight bytes has its top bit set only if one of them is not ASCII; the loop then
      // falls back to decoding one sequence.
      for (std::size_t i = 0; i < 8; ++i) any_high |= static_cast<unsigned char>(text[index + i]);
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

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t ignored = 0;
    std::size_t subpart = 0;
    const std::size_t length = decode_sequence(bytes, at, ignored, subpart);
    if (length == 0) {
      // Writes U+FFFD once per maximal subpart: "\xE2\x82A" gives one replacement, then "A".
      out.append("\xEF\xBF\xBD");
      at += subpart;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

// The native bytes are read lossily, so any path gives valid UTF-8 text.
std::string path_text(const std::filesystem::path& path) { return decode_utf8_lossy(path.native()); }

std::optional<std::filesystem::path> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t c = 0;
    next_utf8_code_point(text, next, c);
    if (!is_unicode_white_space(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = end;
    // Strips one code point at a time from the end; end never passes begin, so text that is all
    // white space gives an empty view.
    if (!is_unicode_white_space(previous_code_point(text, previous))) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t character_start = at;
    char32_t c = 0;
    const bool well_formed = next_utf8_code_point(text, at, c);
    // Ill-formed bytes and characters that are not white space stay inside the current piece.
    if (!well_formed || !is_unicode_white_space(c)) continue;
    // Runs of white space give no empty pieces: " a  b" gives "a" and "b".
    if (character_start > piece_start) pieces.push_back(text.substr(piece_start, character_start - piece_start));
    piece_start = at;
  }
  // The last piece has no white space after it to close it.
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::size_t count_non_space_chars(const std::vector<std::string_view>& texts) {
  std::size_t count = 0;
  for (std::string_view text : texts) {
    std::size_t at = 0;
    while (at < text.size()) {
      char32_t c = 0;
      next_utf8_code_point(text, at, c);
      if (!is_unicode_white_space(c)) ++count;
    }
  }
  return count;
}

}  // namespace clipmora

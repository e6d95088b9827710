#include "render/ass_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

void append_two_digits(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string ass_time(std::uint64_t ms) {
  // (ms + 5) / 10 without the overflow of the sum.
  const std::uint64_t centiseconds = ms / 10 + (ms % 10 >= 5 ? 1 : 0);
  std::string text = std::to_string(centiseconds / 360000);
  text.push_back(':');
  append_two_digits(text, centiseconds % 360000 / 6000);
  text.push_back(':');
  append_two_digits(text, centiseconds % 6000 / 100);
  text.push_back('.');
  append_two_digits(text, centiseconds % 100);
  return text;
}

void write_dialogue_line(std::string& out, std::uint8_t layer, std::uint64_t start_ms, std::uint64_t end_ms,
                         std::string_view style, std::string_view text) {
  out.append("Dialogue: ");
  out.append(std::to_string(layer));
  out.push_back(',');
  out.append(ass_time(start_ms));
  out.push_back(',');
  out.append(ass_time(end_ms));
  out.push_back(',');
  out.append(style);
  out.append(",,0,0,0,,");
  out.append(text);
  out.push_back('\n');
}

std::string escape_ass_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    char32_t c = 0;
    if (!next_utf8_code_point(text, at, c)) {
      escaped.append("\xEF\xBF\xBD");  // U+FFFD
    } else if (c == '\r' || c == '\n') {
      escaped.append("\\N");
    } else if (c == '{' || c == '}') {
      escaped.push_back('\\');
      escaped.push_back(static_cast<char>(c));
    } else if (c == '\\') {
      // The format has no escape for a backslash. Followed by a word joiner
      // (U+2060), which draws nothing and takes no room, it is drawn as
      // itself and can never start a tag or a line break (\N, \n, \h, \{).
      escaped.append("\\\xE2\x81\xA0");
    } else if (!is_control(c)) {
      escaped.append(text.substr(start, at - start));
    }
  }
  return std::string(trim_white_space(escaped));
}

std::string upper_case_text(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  std::string upper;
  unicode.toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  return upper;
}

}  // namespace clipmora

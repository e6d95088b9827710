#pragma once

// Redaction of provider keys in log texts. The error report sends the tail of
// the application log to the update server, so no key may be written in the
// clear.

#include <cstddef>
#include <string>
#include <string_view>

namespace clipmora {

// What stands in for a redacted word.
inline constexpr std::string_view kRedactedKeyText = "[đã ẩn khóa]";

// A log text keeps at most this many characters.
inline constexpr std::size_t kMaxLogTextCharacters = 4000;

// Keeps the first 4,000 characters, splits them at Unicode white space and
// joins the words again with single spaces, replacing every word that holds
// a key by the shape of one, wherever in the word it starts (behind "=",
// "%3D", a quote, an escape or a digit):
// - a word beginning with "AIza" or "AQ." at least 21 bytes long;
// - "AIza" or "AQ." followed by at least 30 key characters (ASCII letters,
//   digits, "-" and "_");
// - "sk-", "sk-ant-" or "xai-" whose key characters hold an unbroken run of
//   at least 20 ASCII letters and digits with a digit among them (keys are
//   long random runs; a slug such as "xai-thu-may-say-toc-2024" is short
//   words joined by "-");
// - a word that contains a remembered key value.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string redact_secrets(std::string_view text);

// Remembers a stored key value for every later redaction, for the life of
// the process. An empty value is ignored.
void remember_secret(std::string value);

}  // namespace clipmora

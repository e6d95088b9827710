#pragma once

// Hiding of provider keys wherever the engine writes or sends a text that may
// hold one: its logs, its parameter errors and every text derived from a
// provider's reply (messages, trace records, the reply text itself). The
// error report sends the tail of the application log to the update server,
// so no key may be written in the clear.
//
// A key is found in the clear and in the escaped forms a JSON text or a
// reading message gives it ("\u0041", "\u{41}", also behind more backslashes
// when it was escaped twice), also where white space or an escaped line break
// ("\n", "\r", "\t") splits it. A key of fewer than 16 characters, which no
// provider issues, is found only as it is: split or escaped, so short a text
// would be found in ordinary words.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json_value.h"

namespace clipmora {

// What stands in for a hidden key or a word that holds one.
inline constexpr std::string_view kRedactedKeyText = "[đã ẩn khóa]";

// A log text keeps at most this many characters.
inline constexpr std::size_t kMaxLogTextCharacters = 4000;

// Remembers a stored key value for every later hiding, for the life of the
// process. A value without any character other than white space is ignored.
void remember_secret(std::string value);

// The text with every occurrence of `key_in_use` and of each remembered key
// of 16 characters or more replaced by "[đã ẩn khóa]"; every other byte stays
// as it was.
std::string hide_keys(std::string_view text, std::string_view key_in_use = {});

// hide_keys on every string of the value, member names included.
void hide_keys_in_json(JsonValue& value, std::string_view key_in_use);

// A message with every word that holds a remembered key, or the shape of a
// key (below), replaced by "[đã ẩn khóa]"; its white space and length stay.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string hide_secrets(std::string_view text);

// A log text: the words that hold a remembered key are hidden, then the first
// 4,000 characters are split at Unicode white space and joined again with
// single spaces, every word that holds the shape of a key, wherever in the
// word it starts (behind "=", "%3D", a quote, an escape or a digit), replaced:
// - a word beginning with "AIza" or "AQ." at least 21 bytes long;
// - "AIza" or "AQ." followed by at least 30 key characters (ASCII letters,
//   digits, "-" and "_");
// - "sk-", "sk-ant-" or "xai-" whose key characters hold an unbroken run of
//   at least 20 ASCII letters and digits with a digit among them (keys are
//   long random runs; a slug such as "xai-thu-may-say-toc-2024" is short
//   words joined by "-").
// Bytes that are not valid UTF-8 become U+FFFD.
std::string redact_secrets(std::string_view text);

}  // namespace clipmora

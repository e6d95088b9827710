#pragma once

// Redaction of provider keys in log texts. The error report sends the tail of
// the application log to the update server, so no key may be written in the
// clear.

#include <string>
#include <string_view>

namespace clipmora {

// What stands in for a redacted word.
inline constexpr std::string_view kRedactedKeyText = "[đã ẩn khóa]";

// Keeps the first 4,000 characters, splits them at Unicode white space and
// joins the words again with single spaces, replacing every word that holds
// a key: one in which a provider key prefix ("AIza", "AQ.", "sk-", "xai-")
// starts the word or follows a character other than an ASCII letter or
// digit (as in `key=AIza…` or `"sk-…"`) with at least 21 bytes from the
// prefix to the word's end, and one that contains a remembered key value.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string redact_secrets(std::string_view text);

// Remembers a stored key value for every later redaction, for the life of
// the process. An empty value is ignored.
void remember_secret(std::string value);

}  // namespace clipmora

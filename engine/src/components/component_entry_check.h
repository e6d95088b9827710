#pragma once

// Which entries of the component index the engine may act on. An entry that
// fails is dropped from the index without a message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/component_manifest.h"

namespace clipmora {

// True when the text may name one file or folder inside a folder of the
// engine: not empty, not ".", and holding none of "..", "/", "\", ":" and
// NUL.
bool is_safe_name_component(std::string_view name);

// The host of an absolute https URL, lower-cased; nothing when the text is
// not such a URL. Stricter than a browser: the URL must read "https://"
// then the host, and may carry no user name, no percent sign or non-ASCII
// byte in its host, no IPv6 literal, and no white space or control
// character anywhere; and the host written must be the one the HTTP client
// reads and connects to (read_url_place), so that a text two readers split
// differently ("https://github.com\@evil.test/", the client's host being
// evil.test) has none.
std::optional<std::string> https_url_host(std::string_view url);

// True when the entry may be used:
// - it has at least one part; a part with `url` names an https URL whose
//   host is exactly one of `allowed_hosts`; a part without `url` has a
//   `file` that is not empty, holds no ".." and no NUL and does not start
//   with "/"; a part with `rangeStart` ends at a byte position that fits
//   in 64 bits (`rangeStart` + `size` - 1);
// - `binDir` and `directory`, when given, hold none of "..", "/", "\";
// - `fileName`, when given, is a safe name (above); without it the entry
//   must be an archive;
// - `id` and `version`, which name the download file and the install
//   folder, are safe names;
// - the parts' sizes add up to `size` and `sha256` is 64 bytes long.
bool validate_component_entry(const Component& component, const std::vector<std::string>& allowed_hosts);

}  // namespace clipmora

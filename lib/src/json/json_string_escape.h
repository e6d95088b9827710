#pragma once

// JSON string literals as Clipmora writes them: between double quotes, with
// `\"`, `\\`, `\b`, `\f`, `\n`, `\r`, `\t` and `\u00xx` (lower-case hex) for the
// other control characters below U+0020; every other byte as it is, so text
// outside ASCII stays raw UTF-8 and a written string never holds a line break.

#include <string>
#include <string_view>

namespace clipmora {

void append_json_string(std::string& out, std::string_view text);

}  // namespace clipmora

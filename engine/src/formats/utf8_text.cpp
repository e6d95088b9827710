#include "formats/utf8_text.h"

namespace clipmora {

// Provisional: replaced by the engine's own UTF-8 checks.
bool is_valid_utf8(std::string_view) { return true; }
bool is_unicode_white_space_only(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

}  // namespace clipmora

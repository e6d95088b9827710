/*
 * Builds what the scheme tests expect: a text percent-encoded byte by byte as a URI component, a
 * 200 file answer with its content type and no-cache, and a plain-text error answer.
 */
#include "scheme_fixtures.h"

namespace clipmora::testing {

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so bytes of 0x80 and up index the table at 8 to 15, and each UTF-8 byte becomes
    // its own %XX.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

SchemeResponse file_answer(std::string_view content_type, std::string_view body) {
  return SchemeResponse{
      200, {{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-cache"}}, std::string(body)};
}

SchemeResponse error_answer(int status, std::string_view message) {
  return SchemeResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(message)};
}

}  // namespace clipmora::testing

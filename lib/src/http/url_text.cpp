/*
 * Decides whether a URL may be used without TLS, and percent-encodes the bytes a path may not
 * carry raw. is_https_or_loopback_url first refuses a backslash inside the authority. Only then
 * does it read the scheme and host through read_url_place and test them with is_https_or_loopback,
 * which relies on the case-folded comparison in is_loopback_host. percent_encoded_url works byte
 * by byte and stands apart from the rest.
 */
#include "http/url_text.h"

#include <string>

namespace clipmora {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A "\" between the scheme and the path: a browser ends the host there,
// the client reads on.
bool has_backslash_before_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view rest = url.substr(colon + 1);
  const std::size_t start = rest.find_first_not_of('/');
  if (start == std::string_view::npos) return false;
  rest.remove_prefix(start);
  return rest.substr(0, rest.find_first_of("/?#")).find('\\') != std::string_view::npos;
}

}  // namespace

bool is_https_or_loopback(const UrlPlace& place) {
  return place.scheme == "https" || (place.scheme == "http" && is_loopback_host(place.host));
}

bool is_https_or_loopback_url(std::string_view url) {
  // This check runs before parsing, so a URL that the client and a browser would read with
  // different hosts is refused whatever read_url_place makes of it.
  if (has_backslash_before_path(url)) return false;
  const auto place = read_url_place(url);
  return place && is_https_or_loopback(*place);
}

bool is_loopback_host(std::string_view host) {
  const std::string name = lower_ascii(host);
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

std::string percent_encoded_url(std::string_view url) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // The test byte <= 0x20 covers the controls and space, and byte >= 0x7f covers DEL and every
    // non-ASCII byte.
    const bool encode = byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
                        c == '}';
    if (!encode) {
      encoded.push_back(c);
      continue;
    }
    encoded.push_back('%');
    // The high nibble is written first, then the low one, so a space (0x20) becomes "%20" and byte
    // 0xE9 becomes "%E9".
    encoded.push_back(kDigits[byte >> 4]);
    encoded.push_back(kDigits[byte & 0x0f]);
  }
  return encoded;
}

}  // namespace clipmora

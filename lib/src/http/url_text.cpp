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

// The host of "//[user@]host[:port][/...]"; an IPv6 host keeps its brackets.
std::string_view host_of(std::string_view after_scheme) {
  if (!after_scheme.starts_with("//")) return {};
  std::string_view authority = after_scheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool is_https_or_loopback_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower_ascii(url.substr(0, colon));
  const std::string_view host = host_of(url.substr(colon + 1));
  if (host.empty()) return false;
  if (scheme == "https") return true;
  return scheme == "http" && is_loopback_host(host);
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
    const bool encode = byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
                        c == '}';
    if (!encode) {
      encoded.push_back(c);
      continue;
    }
    encoded.push_back('%');
    encoded.push_back(kDigits[byte >> 4]);
    encoded.push_back(kDigits[byte & 0x0f]);
  }
  return encoded;
}

}  // namespace clipmora

/*
 * Decides whether one entry of the component index may be acted on. Each part must come from an
 * allowed https host or be a relative local file. Every name used in a path must be a single plain
 * segment, and the part sizes must add up to the declared size. https_url_host parses the URL by
 * hand, then checks its answer against the HTTP client's own parse (read_url_place), so the two
 * readings must agree on the host.
 */
#include "components/component_entry_check.h"

#include <algorithm>
#include <cstdint>

#include "http/http_client.h"

namespace clipmora {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A string_view built from the literal alone would stop at the NUL and be empty; the explicit
// length of 1 makes it hold the NUL byte.
constexpr std::string_view kNul("\0", 1);

bool is_ascii_control_or_space(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // 0x00 to 0x20 covers the control bytes and the space; 0x7f is DEL.
  return byte <= 0x20 || byte == 0x7f;
}

// ASCII only and independent of the locale; bytes outside A to Z pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_plain_folder_name(const std::optional<std::string>& name) {
  // An absent name passes. Unlike is_safe_name_component, an empty name or one holding ":" passes
  // here too.
  return !name || !(contains(*name, "..") || contains(*name, "/") || contains(*name, "\\"));
}

// The last byte of a ranged part must be a byte position: a range that ran
// past the largest one would be asked for with a wrapped end.
bool range_fits(const Part& part) {
  // Example: range_start = UINT64_MAX - 9 with size 10 ends exactly at UINT64_MAX and fits, while
  // size 11 would need a last byte of UINT64_MAX + 1. A size of 0 is accepted before size - 1
  // could wrap.
  return !part.range_start || part.size == 0 || *part.range_start <= UINT64_MAX - (part.size - 1);
}

bool is_usable_part(const Part& part, const std::vector<std::string>& allowed_hosts) {
  if (!range_fits(part)) return false;
  // A part with a url is judged only by its host; its file field is not looked at then.
  if (part.url) {
    const auto host = https_url_host(*part.url);
    return host && std::find(allowed_hosts.begin(), allowed_hosts.end(), *host) != allowed_hosts.end();
  }
  // A NUL would end the address early: the file asked for would not be the one checked.
  return !part.file.empty() && !contains(part.file, "..") && part.file.front() != '/' && !contains(part.file, kNul);
}

bool sizes_add_up(const Component& component) {
  std::uint64_t total = 0;
  for (const Part& part : component.parts) {
    // Checked before adding, so a sum that would wrap past UINT64_MAX rejects the entry instead of
    // matching a small declared size.
    if (part.size > UINT64_MAX - total) return false;
    total += part.size;
  }
  return total == component.size;
}

}  // namespace

bool is_safe_name_component(std::string_view name) {
  return !name.empty() && name != "." && !contains(name, "..") && !contains(name, "/") && !contains(name, "\\") &&
         !contains(name, ":") && !contains(name, kNul);
}

std::optional<std::string> https_url_host(std::string_view url) {
  // Rejected before any splitting, so no space, tab or line break can shift where a later step
  // thinks a part begins.
  if (std::any_of(url.begin(), url.end(), is_ascii_control_or_space)) return std::nullopt;
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (ascii_lower(url[i]) != scheme[i]) return std::nullopt;
  }
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/\\?#"));
  if (contains(authority, "@")) return std::nullopt;
  std::string_view host = authority.substr(0, authority.find(':'));
  // A colon was found, so everything after it must be digits; an empty port ("host:") passes this
  // test.
  if (host.size() < authority.size()) {
    const std::string_view port = authority.substr(host.size() + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  }
  // Percent-encoded hosts and bracketed IPv6 literals are refused.
  if (host.empty() || contains(host, "%") || contains(host, "[")) return std::nullopt;
  if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  std::string lowered(host);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  const auto place = read_url_place(url);
  // The lower-cased host must equal the host the client's parser reads, and that parser must also
  // see https; any disagreement gives nothing.
  if (!place || place->scheme != "https" || place->host != lowered) return std::nullopt;
  return lowered;
}

bool validate_component_entry(const Component& component, const std::vector<std::string>& allowed_hosts) {
  if (component.parts.empty()) return false;
  for (const Part& part : component.parts) {
    if (!is_usable_part(part, allowed_hosts)) return false;
  }
  if (!is_plain_folder_name(component.bin_dir) || !is_plain_folder_name(component.directory)) return false;
  // With a file_name, that name must be safe; without one, the entry is valid only when it is an
  // archive.
  if (component.file_name ? !is_safe_name_component(*component.file_name) : !component.archive) return false;
  if (!is_safe_name_component(component.id) || !is_safe_name_component(component.version)) return false;
  // sha256 is checked by length only, 64 characters; its characters are not looked at here.
  return sizes_add_up(component) && component.sha256.size() == 64;
}

}  // namespace clipmora

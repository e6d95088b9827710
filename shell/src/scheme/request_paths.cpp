/*
 * Takes the path out of a request URI and checks, name by name, whether a canonical path lies
 * below a canonical root; canonical_path_within resolves the path first and then asks lies_within.
 */
#include "scheme/request_paths.h"

#include <algorithm>
#include <system_error>

namespace clipmora {

namespace fs = std::filesystem;

std::string_view uri_path(std::string_view uri) {
  std::string_view rest = uri;
  const std::size_t colon = rest.find(':');
  // A colon ends a scheme only when no "/", "?" or "#" comes before it, so in "a/b:c" the colon
  // stays part of the path.
  if (colon != std::string_view::npos && rest.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    rest.remove_prefix(std::min(rest.find_first_of("/?#"), rest.size()));
  }
  return rest.substr(0, rest.find_first_of("?#"));
}

std::optional<fs::path> canonical_path_within(const fs::path& path, const fs::path& canonical_root) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error || !lies_within(canonical, canonical_root)) return std::nullopt;
  return canonical;
}

bool lies_within(const fs::path& path, const fs::path& root) {
  auto inside = path.begin();
  for (const fs::path& name : root) {
    if (inside == path.end() || *inside != name) return false;
    ++inside;
  }
  // Equal paths give false: after the root's names run out, at least one more name must remain.
  return inside != path.end();
}

}  // namespace clipmora

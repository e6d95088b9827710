#pragma once

// The paths of scheme requests, and whether a path on disk lies inside a
// folder once every link on the way is resolved.

#include <filesystem>
#include <optional>
#include <string_view>

namespace clipmora {

// The path of a URI as it was written (not percent-decoded): without the
// scheme, the host, the query and the fragment.
// "runtime://localhost//a/b.js?v=3#top" -> "//a/b.js".
std::string_view uri_path(std::string_view uri);

// The canonical path of `path` (every link, "." and ".." resolved) when it
// names an existing entry strictly inside `canonical_root`, compared name by
// name (so "/x/cache2" is not inside "/x/cache"); none otherwise.
std::optional<std::filesystem::path> canonical_path_within(const std::filesystem::path& path,
                                                           const std::filesystem::path& canonical_root);

// True when the canonical `path` lies strictly below the canonical `root`.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace clipmora

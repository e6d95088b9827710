#pragma once

// The folders whose files the page may read through the `asset` scheme: the
// application data folder's `analysis-cache` and any analysis cache the
// page opens at run time (a storage root the user chose). Roots are kept as
// canonical paths and are only ever added; reading and adding may happen
// from any thread.

#include <filesystem>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace clipmora {

class AssetScope {
 public:
  // Adds a root; `canonical_root` is a canonical absolute folder path (the
  // one allow_cache_directory makes).
  void add_root(std::filesystem::path canonical_root);

  // True when the canonical `path` lies strictly below one of the roots.
  bool allows(const std::filesystem::path& canonical_path) const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::filesystem::path> roots_;
};

// Opens the application data folder's own `analysis-cache`, part of the
// shell's configuration and never refused: the folder as it resolves at the
// start. A link there (a cache moved to another disk) opens its target; "."
// or ".." in the data folder's path resolve as the system resolves them; a
// folder not made yet opens as named below the part of its path that exists.
// A link that leads nowhere opens only itself, so nothing is readable
// through it, and a path that cannot be resolved at all (a loop of links, a
// folder on the way that cannot be read) opens nothing.
void open_data_folder_cache(AssetScope& scope, const std::filesystem::path& data_folder);

// Opens an analysis-cache folder the page asks for, for the rest of the run.
//
// `directory` is accepted when it is an absolute path made of names (no "."
// or ".." component, no NUL; trailing "/" ignored) whose last name is exactly
// "analysis-cache", and that last name is not a symbolic link. The folder
// need not exist yet: the engine makes it on first use, and the page may ask
// before that. What is opened is the folder's canonical path, resolved as
// far as the path exists (the rest appended as named); since every file is
// checked by its own canonical path against it, a link made later on the
// way never widens the scope.
//
// Fails with "Thư mục bộ nhớ đệm không hợp lệ." when refused, or "Không cấp
// được quyền đọc bộ nhớ đệm hình ảnh: {}" with the system's text when the
// path cannot be resolved (a folder on the way that cannot be read).
Status allow_cache_directory(AssetScope& scope, std::string_view directory);

}  // namespace clipmora

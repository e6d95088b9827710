/*
 * Holds the asset scope's roots behind a shared mutex: add_root() takes the exclusive lock and
 * skips a root already present, and allows() takes a shared lock and tests each root with
 * lies_within. The two free functions make the roots. open_data_folder_cache() adds the resolved
 * data cache only when resolving succeeds. allow_cache_directory() first rebuilds the page's path
 * from its names, refuses a link as the last name, and then resolves the path and adds it.
 */
#include "scheme/asset_scope.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/message_format.h"
#include "scheme/request_paths.h"

namespace clipmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCacheFolderName = "analysis-cache";

Failure invalid_cache_directory() { return fail("Thư mục bộ nhớ đệm không hợp lệ."); }

Failure not_granted(std::string_view cause) {
  return fail(fill_message("Không cấp được quyền đọc bộ nhớ đệm hình ảnh: {}", {cause}));
}

// The folder `directory` names, rebuilt from its names; none when it is not
// absolute, holds "." or "..", or has no last name.
std::optional<fs::path> absolute_folder_of(std::string_view directory) {
  if (directory.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path path{std::string(directory)};
  if (!path.is_absolute()) return std::nullopt;
  fs::path folder = path.root_path();
  bool named = false;
  for (const fs::path& name : path.relative_path()) {
    // A name built from the path is compared, so "./" and "../" never slip into the folder that
    // gets resolved.
    if (name.empty()) continue;  // a trailing "/"
    if (name == "." || name == "..") return std::nullopt;
    folder /= name;
    named = true;
  }
  // A path such as "/" or "///" yields only the root path with nothing appended, so it names no
  // folder.
  if (!named) return std::nullopt;
  return folder;
}

}  // namespace

void AssetScope::add_root(fs::path canonical_root) {
  std::unique_lock lock(mutex_);
  // Roots are compared by path text, so the same canonical root given twice is kept once.
  if (std::find(roots_.begin(), roots_.end(), canonical_root) != roots_.end()) return;
  roots_.push_back(std::move(canonical_root));
}

bool AssetScope::allows(const fs::path& canonical_path) const {
  std::shared_lock lock(mutex_);
  return std::any_of(roots_.begin(), roots_.end(),
                     [&canonical_path](const fs::path& root) { return lies_within(canonical_path, root); });
}

void open_data_folder_cache(AssetScope& scope, const fs::path& data_folder) {
  std::error_code error;
  fs::path root = fs::weakly_canonical(data_folder / kCacheFolderName, error);
  if (!error) scope.add_root(std::move(root));
}

Status allow_cache_directory(AssetScope& scope, std::string_view directory) {
  const auto folder = absolute_folder_of(directory);
  if (!folder || folder->filename() != kCacheFolderName) return invalid_cache_directory();

  std::error_code error;
  const fs::file_status status = fs::symlink_status(*folder, error);
  // symlink_status looks at the last name itself without following it.
  if (fs::is_symlink(status)) return invalid_cache_directory();
  // A folder not made yet reports not_found with an error; that case goes on to be resolved, and
  // any other error refuses.
  if (error && status.type() != fs::file_type::not_found) return not_granted(error.message());

  fs::path canonical = fs::weakly_canonical(*folder, error);
  if (error) return not_granted(error.message());
  // The last name was no link a moment ago; one made since then is refused too.
  if (canonical.filename() != kCacheFolderName) return invalid_cache_directory();
  scope.add_root(std::move(canonical));
  return {};
}

}  // namespace clipmora

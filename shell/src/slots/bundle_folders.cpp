/*
 * Checks that a folder holds a usable runtime bundle, and copies bundle trees into slots.
 * replace_directory clears the target without following a link standing there and makes it again.
 * copy_directory_tree then walks the source recursively, copying folders, links and regular files
 * by entry type and stopping at the first error.
 */
#include "slots/bundle_folders.h"

#include <system_error>

#include "platform/files.h"
#include "slots/runtime_store_error.h"

namespace clipmora {

namespace fs = std::filesystem;

Status validate_bundle_directory(const fs::path& bundle) {
  for (std::string_view required : {kBundleIndexPage, kBundleEngineProgram}) {
    const fs::path file = bundle / required;
    std::error_code ignored;
    if (!fs::is_regular_file(file, ignored)) {
      return runtime_store_failure(RuntimeStoreError::invalid, "thiếu " + file.string());
    }
  }
  return {};
}

Status replace_directory(const fs::path& source, const fs::path& target) {
  std::error_code error;
  const fs::file_status existing = fs::symlink_status(target, error);
  // A missing target needs no removal; anything else standing there is removed whole before the
  // copy.
  if (existing.type() != fs::file_type::not_found) {
    if (error) return fail(error.message());
    fs::remove_all(target, error);
    if (error) return fail(error.message());
  }
  fs::create_directories(target, error);
  if (error) return fail(error.message());
  return copy_directory_tree(source, target);
}

Status copy_directory_tree(const fs::path& source, const fs::path& target) {
  std::error_code error;
  for (fs::directory_iterator entry(source, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    // symlink_status rather than status, so a link is seen as a link and never followed.
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    const fs::path destination = target / entry->path().filename();
    if (fs::is_directory(status)) {
      // create_directory returns false without an error when the name exists; that case is turned
      // into "File exists" so nothing is merged into an existing folder.
      if (!fs::create_directory(destination, error) && !error) error = std::make_error_code(std::errc::file_exists);
      if (error) break;
      if (auto copied = copy_directory_tree(entry->path(), destination); !copied) return copied;
    } else if (fs::is_symlink(status)) {
      fs::copy_symlink(entry->path(), destination, error);
    } else if (fs::is_regular_file(status)) {
      // Not std::filesystem::copy_file: it reports a disk that fills up
      // half-way as an input/output error rather than as a full disk.
      if (auto copied = copy_file_to_new(entry->path(), destination); !copied) return copied;
    } else {
      error = std::make_error_code(std::errc::not_supported);
    }
    if (error) break;
  }
  if (error) return fail(error.message());
  return {};
}

}  // namespace clipmora

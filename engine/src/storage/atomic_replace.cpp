/*
 * Replaces a file in one step. It creates the temporary file, writes it, flushes it to disk and
 * closes it. Then it renames it over the target and flushes the folder. A failure up to and
 * including the rename removes the temporary file and returns the failed step. A failed folder
 * flush leaves the target already replaced.
 */
#include "storage/atomic_replace.h"

#include <system_error>

#include "platform/files.h"
#include "platform/pipes.h"

namespace clipmora {
namespace {

ReplaceFailure failed(ReplaceFailure::Step step, std::string cause, const std::filesystem::path& temporary) {
  std::error_code ignored;
  // Errors while removing are ignored so that the original cause is what gets reported.
  std::filesystem::remove(temporary, ignored);
  return ReplaceFailure{step, std::move(cause)};
}

}  // namespace

std::optional<ReplaceFailure> replace_file_atomically(const std::filesystem::path& target,
                                                      const std::filesystem::path& temporary, std::string_view bytes,
                                                      FileAccess access) {
  auto file = create_new_file(temporary, access);
  // Creation failed, so nothing is removed on this path.
  if (!file) return ReplaceFailure{ReplaceFailure::Step::create, file.error()};
  if (auto written = write_all(file->get(), bytes); !written) {
    return failed(ReplaceFailure::Step::write, written.error(), temporary);
  }
  // The data reaches the disk before the rename, so the target's name never points at incomplete
  // content.
  if (auto synced = sync_file(file->get()); !synced) {
    return failed(ReplaceFailure::Step::write, synced.error(), temporary);
  }
  // The file is closed before it is renamed.
  file->reset();

  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return failed(ReplaceFailure::Step::rename, error.message(), temporary);
  // A target with no folder part lies in the current directory.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The rename has already taken place, so the target holds the new content. The failure is
  // reported as the rename step and there is no temporary file left to remove.
  if (auto synced = sync_folder(folder); !synced) {
    return ReplaceFailure{ReplaceFailure::Step::rename, synced.error()};
  }
  return std::nullopt;
}

}  // namespace clipmora

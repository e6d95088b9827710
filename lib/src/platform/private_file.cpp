/*
 * Reads and creates per-user secret files. Reading refuses a final link and anything but a regular
 * file owned by the effective user with no group or other bits. Creating writes the bytes to a
 * randomly named owner-only file, syncs it, moves it in only if the name is free, syncs the
 * folder, then reads back whatever file holds the name.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"
#include "platform/system_error_text.h"

namespace clipmora {
namespace {

// Only the last folder gets mode 0700, and one already there keeps its mode; its parents get the
// default mode.
Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return fail(error.message());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error_text(errno));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> user_configuration_folder() {
  if (auto configured = environment_variable("XDG_CONFIG_HOME")) {
    std::filesystem::path folder(*configured);
    if (folder.is_absolute()) return folder;
  }
  if (auto home = environment_variable("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config";
  }
  return std::nullopt;
}

Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));  // a FIFO answers at once
  if (!file.is_open()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(system_error_text(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(system_error_text(errno));
  // Example: mode 0640 gives 0640 & 077 = 040, non-zero, so a file the group may read is refused.
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
    return fail(fill_message("Tệp {} phải là tệp riêng của người dùng này, người khác không được đọc.",
                             {path_text(path)}));
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    auto got = read_some(file.get(), chunk, sizeof chunk);
    if (!got) return got.failure();
    if (*got == 0) return std::optional<std::string>(std::move(bytes));
    bytes.append(chunk, *got);
  }
}

Result<std::string> create_private_file_once(const std::filesystem::path& path, std::string_view bytes) {
  auto existing = read_private_file(path);
  if (!existing) return existing.failure();
  if (*existing) return std::move(**existing);

  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (auto made = make_private_folder(folder); !made) return made.failure();
  // The random UUID keeps two processes creating the same file from colliding on the temporary
  // name.
  const auto temporary = folder / ("." + path.filename().string() + "-" + random_uuid_v4() + ".tmp");
  {
    auto file = create_new_file(temporary, FileAccess::owner_only);
    if (!file) return file.failure();
    auto written = write_all(file->get(), bytes);
    if (written) written = sync_file(file->get());
    if (!written) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return written.failure();
    }
  }
  // Whoever renames first wins; the loser's file goes.
  auto moved = rename_without_replacing(temporary, path);
  std::error_code ignored;
  // After a move the temporary name is gone; this matters when the name was taken or the move
  // failed, leaving the temporary file behind.
  std::filesystem::remove(temporary, ignored);
  if (!moved) return moved.failure();
  if (auto synced = sync_folder(folder); !synced) return synced.failure();

  // Reading back, rather than returning `bytes`, gives a process that lost the race the winner's
  // content; a name that vanished meanwhile fails as not found.
  auto in_force = read_private_file(path);
  if (!in_force) return in_force.failure();
  if (!*in_force) return fail(system_error_text(ENOENT));
  return std::move(**in_force);
}

}  // namespace clipmora

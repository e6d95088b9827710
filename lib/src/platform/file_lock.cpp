#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error_text.h"

namespace clipmora {
namespace {

// Takes the lock without waiting; the error number when it cannot.
int lock_now(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Whether the path still names the open file.
bool still_named(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

Result<FileLock> FileLock::create(const std::filesystem::path& path, FileAccess access) {
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0644;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.is_open()) return fail(system_error_text(errno));
  // EWOULDBLOCK: whoever found the new file holds it and removes it. Another
  // error: this file system offers no locks, and the file stays unlocked,
  // which nobody can then take for unowned either.
  if (const int error = lock_now(fd.get()); error == EWOULDBLOCK) return fail(system_error_text(error));
  if (!still_named(fd.get(), path)) return fail(system_error_text(ENOENT));
  return FileLock(path, std::move(fd));
}

std::optional<FileLock> FileLock::take_if_unowned(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.is_open() || lock_now(fd.get()) != 0 || !still_named(fd.get(), path)) return std::nullopt;
  return FileLock(path, std::move(fd));
}

void FileLock::remove_file() { ::unlink(path_.c_str()); }

}  // namespace clipmora

#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/system_error_text.h"

namespace clipmora {
namespace {

// Takes the lock, waiting for it or not; the error number when it cannot.
int lock_exclusively(int fd, bool wait) {
  while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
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
  // Whoever found the new file before its lock holds it for a moment, and
  // may remove it meanwhile (still_named then fails). An error: this file
  // system offers no locks, and the file stays unlocked, which nobody can
  // then take for unowned either.
  (void)lock_exclusively(fd.get(), /*wait=*/true);
  if (!still_named(fd.get(), path)) return fail(system_error_text(ENOENT));
  return FileLock(path, std::move(fd));
}

Result<std::optional<FileLock>> FileLock::take_waiting(const std::filesystem::path& path,
                                                      std::chrono::milliseconds patience) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.is_open()) return fail(system_error_text(errno));
  // flock cannot wait with a time limit: the lock is tried again every few
  // milliseconds until it is free or the patience is spent.
  constexpr auto kRetryEvery = std::chrono::milliseconds(10);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const int error = lock_exclusively(fd.get(), /*wait=*/false);
    if (error != EWOULDBLOCK) break;  // locked, or a file system without locks
    if (std::chrono::steady_clock::now() >= give_up) return std::optional<FileLock>();
    std::this_thread::sleep_for(kRetryEvery);
  }
  return std::optional<FileLock>(FileLock(path, std::move(fd)));
}

std::optional<FileLock> FileLock::take_if_unowned(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.is_open() || lock_exclusively(fd.get(), /*wait=*/false) != 0 || !still_named(fd.get(), path)) {
    return std::nullopt;
  }
  return FileLock(path, std::move(fd));
}

void FileLock::remove_file() { ::unlink(path_.c_str()); }

}  // namespace clipmora

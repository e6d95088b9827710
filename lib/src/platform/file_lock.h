#pragma once

// Files that tell a living owner from a dead one, such as lock files and
// temporary files being written. A FileLock holds an exclusive lock on one
// file for as long as it lives; the system lets go of the lock when the
// owning process ends, however it ends (a kill included). The lock belongs to
// the open file, not to the process, so two FileLocks on one file exclude
// each other within one process too.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/result.h"
#include "platform/files.h"
#include "platform/unique_fd.h"

namespace clipmora {

class FileLock {
 public:
  // Creates the file, which must not exist yet, with that access, and locks
  // it, waiting while someone who found the new file first holds it (see
  // take_if_unowned). Fails with the operating system's error text, also
  // when that finder removed it. On a file system that offers no locks the
  // file is made unlocked: take_if_unowned cannot lock it there either, so
  // it is kept as if its owner lived.
  static Result<FileLock> create(const std::filesystem::path& path,
                                 FileAccess access = FileAccess::everyone_reads);

  // Opens the file, creating it when missing, and locks it, waiting at most
  // `patience` while somebody else holds it: none when they still do then.
  // A lock file of this kind is never removed: whoever waits on it keeps
  // waiting on the same file. A link in its place is not followed. Fails
  // with the operating system's error text. On a file system that offers
  // no locks the file is held unlocked, as `create` holds its file.
  static Result<std::optional<FileLock>> take_waiting(const std::filesystem::path& path,
                                                      std::chrono::milliseconds patience);

  // Locks the existing file when nobody holds it. None when somebody does,
  // or when the file is gone or was replaced by the time the lock was taken.
  static std::optional<FileLock> take_if_unowned(const std::filesystem::path& path);

  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

  // The locked file: its name, and its descriptor (open for writing when
  // `create` made it, for reading only when it was taken).
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Removes the file while the lock is still held: whoever opened the file
  // before and gets the lock later finds that it is gone. Errors are ignored.
  void remove_file();

 private:
  FileLock(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace clipmora

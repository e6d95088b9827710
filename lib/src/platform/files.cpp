/*
 * Wraps POSIX file calls in Result-returning helpers that report a failure as the operating
 * system's error text. The helpers open, create, read, write at offsets, truncate, sync, copy and
 * rename files and folders. System calls are retried when a signal interrupts them, and the read
 * and write loops go on until the whole range is handled. Opening for reading uses non-blocking
 * flags and then rejects anything that is not a regular file. The name helpers cut a stem so that
 * a derived name fits the folder's length limit.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "core/utf8_text.h"
#include "platform/pipes.h"
#include "platform/system_error_text.h"

namespace clipmora {

Result<UniqueFd> open_for_append(const std::filesystem::path& path, FileAccess access) {
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0644;
  // With O_APPEND, every write lands at the current end, even when other descriptors append to the
  // same file; the mode counts only when the file is created, and the process umask reduces it.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

Status truncate_file(int fd, std::uint64_t size) {
  // Extending the file fills the new bytes with zeros; shrinking it drops the tail.
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  return {};
}

Result<std::uint64_t> open_file_size(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(system_error_text(errno));
  return static_cast<std::uint64_t>(status.st_size);
}

namespace {

// The descriptor when it is a regular file; kNotARegularFileText otherwise.
Result<UniqueFd> regular_file_only(UniqueFd file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(status.st_mode)) return fail(std::string(kNotARegularFileText));
  return file;
}

// O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a terminal
// from becoming the controlling terminal; regular_file_only then rejects such files.
constexpr int kReadWithoutWaiting = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Result<UniqueFd> open_regular_file_for_reading(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), kReadWithoutWaiting));
  if (!file.is_open()) return fail(system_error_text(errno));
  return regular_file_only(std::move(file));
}

Result<UniqueFd> open_regular_file_without_following_links(const std::filesystem::path& path) {
  const std::filesystem::path relative = path.relative_path();
  const std::vector<std::filesystem::path> names(relative.begin(), relative.end());
  // The path must be absolute and have at least one name; for example, /a/b.txt splits into a and
  // b.txt, while / alone or a relative path fails with EINVAL.
  if (!path.is_absolute() || names.empty()) return fail(system_error_text(EINVAL));
  for (const std::filesystem::path& name : names) {
    // Empty names, such as the one a trailing slash leaves, and the names . and .. are refused, so
    // each component is a real entry that O_NOFOLLOW can check.
    if (name.empty() || name == "." || name == "..") return fail(system_error_text(EINVAL));
  }
  // Each folder is opened from the one before it, never by its whole path,
  // so no name is looked up again after it was found to be no link.
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return fail(system_error_text(errno));
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    // O_PATH opens the folder only as an anchor for the next openat, and O_NOFOLLOW together with
    // O_DIRECTORY fails when the component is a link.
    UniqueFd next(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.is_open()) return fail(system_error_text(errno));
    folder = std::move(next);
  }
  // The last name is also opened with O_NOFOLLOW, so a link in that place fails instead of being
  // read.
  UniqueFd file(::openat(folder.get(), names.back().c_str(), kReadWithoutWaiting | O_NOFOLLOW));
  if (!file.is_open()) return fail(system_error_text(errno));
  return regular_file_only(std::move(file));
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto file = open_regular_file_for_reading(path);
  if (!file) return file.failure();
  return read_open_file(file->get());
}

Result<std::string> read_open_file(int fd) {
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    // The loop reads until read_some returns 0 bytes and never consults the file's size, so the
    // result is whatever the reads returned up to end-of-file.
    auto got = read_some(fd, chunk, sizeof chunk);
    if (!got) return got.failure();
    if (*got == 0) return bytes;
    bytes.append(chunk, *got);
  }
}

Result<UniqueFd> open_for_writing(const std::filesystem::path& path) {
  // O_TRUNC empties an existing file first; the 0644 mode counts only when a new file is created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

Status reserve_file_length(int fd, std::uint64_t size) {
  if (size == 0) return {};  // nothing to reserve; posix_fallocate refuses a length of 0
  // posix_fallocate answers its error number instead of setting errno.
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error != 0) return fail(system_error_text(error));
  return {};
}

Status write_at(int fd, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    // pwrite may write fewer bytes than asked, so the view and the offset advance together; 10
    // bytes written as 6 and then 4 land at offset and at offset+6. A return of 0 is reported as
    // EIO, so the loop cannot spin.
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (n == 0) return fail(system_error_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Status allow_owner_execute(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(system_error_text(errno));
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and adds only the
  // owner's execute bit, so 0644 becomes 0744. stat follows links, so a link's target is the file
  // that changes.
  if (::chmod(path.c_str(), (status.st_mode & 07777) | S_IXUSR) != 0) return fail(system_error_text(errno));
  return {};
}

Result<std::size_t> read_file_at(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::pread(fd, buffer + filled, size - filled, static_cast<off_t>(offset + filled));
    // The loop stops at end-of-file, so the count returned can be less than size; asking for 100
    // bytes 40 bytes before the end returns 40.
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

Status write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  auto file = open_for_writing(path);
  if (!file) return file.failure();
  // The file is truncated before the write, so a write that fails leaves it partly written.
  return write_all(file->get(), bytes);
}

namespace {

// Copies in the kernel, without passing the bytes through this process;
// none when that is not offered for these two files (another file system,
// a device) and nothing was copied yet, an error number otherwise.
std::optional<int> copy_in_kernel(int from, int to) {
  bool copied_any = false;
  for (;;) {
    // Each call asks for up to 1 GiB, and the null offsets make both descriptors' file positions
    // advance; the loop repeats until a call copies nothing.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    const bool not_offered = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    // These error numbers mean the kernel cannot copy between these two files; the caller is told
    // to fall back only while no byte has moved yet.
    if (not_offered && !copied_any) return std::nullopt;
    return errno;
  }
}

}  // namespace

Status copy_open_file(int from, int to) {
  // A present value means the kernel copy ran, with 0 for success and anything else an error
  // number; an absent one falls back to copying through a 256 KiB buffer.
  if (const auto in_kernel = copy_in_kernel(from, to)) {
    if (*in_kernel != 0) return fail(system_error_text(*in_kernel));
    return {};
  }
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    auto got = read_some(from, buffer.data(), buffer.size());
    if (!got) return got.failure();
    if (*got == 0) return {};
    if (auto written = write_all(to, std::string_view(buffer.data(), *got)); !written) return written;
  }
}

Status copy_file_to_new(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // The source is opened without following a link and must be a regular file, and the destination
  // must not exist yet because of O_EXCL.
  UniqueFd from(::open(source.c_str(), kReadWithoutWaiting | O_NOFOLLOW));
  if (!from.is_open()) return fail(system_error_text(errno));
  struct stat status {};
  if (::fstat(from.get(), &status) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(status.st_mode)) return fail(std::string(kNotARegularFileText));
  UniqueFd to(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!to.is_open()) return fail(system_error_text(errno));
  // Made for its owner alone and given the source's bits once open, so that
  // the mask of the process does not take away the source's execute bits.
  if (::fchmod(to.get(), status.st_mode & 07777) != 0) return fail(system_error_text(errno));
  return copy_open_file(from.get(), to.get());
}

Result<UniqueFd> create_new_file(const std::filesystem::path& path, FileAccess access) {
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0644;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

Result<bool> create_new_directory(const std::filesystem::path& path) {
  // The result is true only when this call created the folder; an existing entry of any kind gives
  // false, and whether it is a folder is not checked.
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) return false;
  return fail(system_error_text(errno));
}

Status create_owner_only_folder(const std::filesystem::path& path) {
  // The parent folders are created with the default mode and only the last folder gets 0700; an
  // existing path passes only when it is a folder, and its permissions are left as they are.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(system_error_text(error.value()));
  }
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  const int error = errno;
  std::error_code kind_error;
  if (error == EEXIST && std::filesystem::is_directory(path, kind_error)) return {};
  return fail(system_error_text(error));
}

Result<FileMetadata> file_metadata(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(system_error_text(errno));
  // The modification time is split into whole seconds and nanoseconds, and the device and inode
  // numbers identify the file whatever its name.
  return FileMetadata{static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                      static_cast<std::uint32_t>(status.st_mtim.tv_nsec), static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

Status sync_file(int fd) {
  if (::fsync(fd) != 0) return fail(system_error_text(errno));
  return {};
}

Status sync_folder(const std::filesystem::path& folder) {
  // Syncing the folder's own descriptor makes its entries durable, such as a name that a rename
  // has just given.
  UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.is_open()) return fail(system_error_text(errno));
  return sync_file(handle.get());
}

std::string stem_fitting_name(const std::filesystem::path& folder, std::string_view stem, std::size_t other_bytes) {
  return stem_fitting_reported_name(stem, other_bytes, ::pathconf(folder.c_str(), _PC_NAME_MAX));
}

std::string stem_fitting_reported_name(std::string_view stem, std::size_t other_bytes, long reported_longest) {
  constexpr long kLongestName = 255;
  // A limit of 0 or less, such as pathconf's -1 for unknown, falls back to 255, and a larger one
  // is capped at 255. With 255 and other_bytes 42, the stem keeps at most 213 bytes as cut by
  // utf8_prefix; other_bytes of 255 or more leaves an empty stem.
  const long longest = reported_longest <= 0 ? kLongestName : std::min(reported_longest, kLongestName);
  const auto room = static_cast<std::size_t>(longest);
  return std::string(utf8_prefix(stem, room > other_bytes ? room - other_bytes : 0));
}

Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // RENAME_NOREPLACE makes the check and the rename one step, so false means the destination
  // existed and nothing moved.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return fail(system_error_text(errno));
  // A file system without the no-replace rename: a new link fails on an
  // existing name just the same, then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return fail(system_error_text(errno));
  }
  if (::unlink(from.c_str()) != 0) return fail(system_error_text(errno));
  return true;
}

}  // namespace clipmora

/*
 * Thin POSIX wrappers for opening, reading, creating and inspecting files. Each failure carries
 * the `errno` text from `system_error_text`, and file descriptors are owned by `UniqueFd`. Every
 * `open` uses `O_CLOEXEC`, so started child processes do not inherit the descriptors.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pipes.h"
#include "platform/system_error_text.h"

namespace clipmora {

EngineResult<UniqueFd> open_for_append(const std::filesystem::path& path) {
  // Created when missing with mode 0644, as narrowed by the umask; every write goes to the end.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

EngineResult<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(system_error_text(errno));
  std::string bytes;
  // Reads in 64 KiB chunks into a stack buffer; a read of zero bytes means end of file and returns
  // what was gathered.
  char chunk[64 * 1024];
  for (;;) {
    auto got = read_some(file.get(), chunk, sizeof chunk);
    if (!got) return got.failure();
    if (*got == 0) return bytes;
    bytes.append(chunk, *got);
  }
}

EngineResult<UniqueFd> create_truncated_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

EngineStatus flush_to_disk(int fd) {
  // A flush interrupted by a signal is retried; any other error fails.
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  return {};
}

EngineResult<bool> create_new_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  // An existing entry answers false rather than failing, whether it is a folder or a file.
  if (errno == EEXIST) return false;
  return fail(system_error_text(errno));
}

EngineResult<FileMetadata> file_metadata(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(system_error_text(errno));
  // Size, then modification time as whole seconds and nanoseconds, taken from `st_mtim`.
  return FileMetadata{static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                      static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
}

}  // namespace clipmora

#include "platform/files.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/pipes.h"
#include "platform/system_error_text.h"

namespace clipmora {

EngineResult<UniqueFd> open_for_append(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

EngineResult<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(system_error_text(errno));
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    auto got = read_some(file.get(), chunk, sizeof chunk);
    if (!got) return got.failure();
    if (*got == 0) return bytes;
    bytes.append(chunk, *got);
  }
}

}  // namespace clipmora

#pragma once

// File operations the engine needs beyond std::filesystem.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"
#include "rpc/engine_result.h"

namespace clipmora {

// Opens the file for appending, creating it when missing (its folder must
// exist). Each write on the descriptor then lands whole at the end of the
// file. Fails with the operating system's error text.
EngineResult<UniqueFd> open_for_append(const std::filesystem::path& path);

// The whole content of a file. Fails with the operating system's error text.
EngineResult<std::string> read_file_bytes(const std::filesystem::path& path);

// Opens the file for writing, created when missing and emptied when it
// exists (its folder must exist). Fails with the operating system's error text.
EngineResult<UniqueFd> create_truncated_file(const std::filesystem::path& path);

// Flushes what was written on the descriptor to the disk. Fails with the
// operating system's error text.
EngineStatus flush_to_disk(int fd);

// Creates the folder (its parent must exist): true when it was made, false
// when something of that name already exists. Fails with the operating
// system's error text.
EngineResult<bool> create_new_directory(const std::filesystem::path& path);

struct FileMetadata {
  std::uint64_t size_bytes = 0;
  // Last write time since 1970-01-01T00:00:00Z; seconds are negative for
  // a time before then.
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;  // 0 to 999,999,999
};

// The metadata of the file the path names, links followed. Fails with the
// operating system's error text.
EngineResult<FileMetadata> file_metadata(const std::filesystem::path& path);

}  // namespace clipmora

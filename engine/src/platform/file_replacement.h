#pragma once

// Replacing a file whole: the bytes go to a temporary file in the target's
// folder, reach the disk, and the temporary file is renamed over the target,
// so a reader sees either the old file or the new one, never a part.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipmora {

enum class FileReplacementStep {
  create,  // the temporary file could not be created
  write,   // writing or flushing it failed
  rename,  // it could not take the target's place
};

struct FileReplacementFailure {
  FileReplacementStep step;
  std::string cause;  // the operating system's error text
};

// Writes `bytes` to `temporary` (created, or emptied when it exists), flushes
// them and renames `temporary` to `target`, replacing an existing file. After
// a failure the temporary file is removed and the target is as it was.
std::optional<FileReplacementFailure> replace_file_through(const std::filesystem::path& temporary,
                                                           const std::filesystem::path& target, std::string_view bytes);

}  // namespace clipmora

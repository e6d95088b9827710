#pragma once

// Replacing a document in one step: the new content goes into a fresh
// temporary file in the document's folder, reaches the disk, and is renamed
// over the document; then the folder's entry reaches the disk too. At every
// moment the document's name holds either the old or the new complete
// content, also when the engine is killed half-way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace clipmora {

// The step of a replacement that failed, and the operating system's text.
struct ReplaceFailure {
  enum class Step {
    create,  // the temporary file could not be made
    write,   // writing it or flushing it to the disk failed
    rename,  // it could not take the document's place, or that place could not be flushed
  };
  Step step;
  std::string cause;
};

// Writes `bytes` to `temporary` (a new file in the same folder as `target`)
// and renames it over `target`. A temporary file left by a failure is removed.
// With FileAccess::owner_only the new document is readable by its owner only.
std::optional<ReplaceFailure> replace_file_atomically(const std::filesystem::path& target,
                                                      const std::filesystem::path& temporary, std::string_view bytes,
                                                      FileAccess access = FileAccess::everyone_reads);

}  // namespace clipmora

#pragma once

// Replacing a document in one step: the new content goes into a fresh
// temporary file in the document's folder, reaches the disk, and is renamed
// over the document; then the folder's entry reaches the disk too. At every
// moment the document's name holds either the old or the new complete
// content, also when the program is killed half-way.
//
// A writer holds a lock on its temporary file for as long as it writes it
// (FileLock), so the temporary files of writers that were killed are told
// from those of writers still at work, in this process or in another one:
// each replacement first removes the former and leaves the latter.

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace clipmora {

// What a caller answers when a step of a replacement fails: for each step a
// message pattern whose last "{}" takes the operating system's text (what
// comes before it, such as a path the caller filled in, stays as it is).
struct ReplaceMessages {
  std::string_view create;  // the temporary file could not be made
  std::string_view write;   // writing it or flushing it to the disk failed
  std::string_view rename;  // it could not take the document's place, or that place could not be flushed
};

// Writes `bytes` to a new temporary file beside `target`, named
// ".<target's stem>.<random UUID>.tmp" so that concurrent replacements of one
// document never share it, and renames it over `target`. A stem too long for
// that name to fit the folder's longest file name is cut at the end of a
// character: every name the file system accepts can be written. A temporary
// file left by a failure is removed. First removes every file of that form
// beside `target` (a lower-case UUID, any document of the same stem) whose
// lock nobody holds: what killed writers left, earlier versions' writers too,
// which took no lock. Fails with the failed step's message. With
// FileAccess::owner_only the new document is readable by its owner only.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                     const ReplaceMessages& messages,
                                     FileAccess access = FileAccess::everyone_reads);

}  // namespace clipmora

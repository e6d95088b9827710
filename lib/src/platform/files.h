#pragma once

// File operations the programs need beyond std::filesystem.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/unique_fd.h"

namespace clipmora {

// Who may read a file the program creates: everyone (mode 0644), or only the
// user the program runs as (mode 0600), for files that hold secrets.
enum class FileAccess { everyone_reads, owner_only };

// Opens the file for appending, creating it with that access when missing
// (its folder must exist). Each write on the descriptor then lands whole at
// the end of the file. Fails with the operating system's error text.
Result<UniqueFd> open_for_append(const std::filesystem::path& path, FileAccess access);

// Cuts the file back to `size` bytes (to undo a write that failed half-way).
// Fails with the operating system's error text.
Status truncate_file(int fd, std::uint64_t size);

// The size of the open file. Fails with the operating system's error text.
Result<std::uint64_t> open_file_size(int fd);

// How every document is read: the file is opened without waiting on it, so
// that a FIFO or a device in a document's place answers at once, and only a
// regular file (links followed) is read. Anything else fails with
// kNotARegularFileText; other failures with the operating system's error text.
inline constexpr std::string_view kNotARegularFileText = "không phải tệp thông thường";
Result<UniqueFd> open_regular_file_for_reading(const std::filesystem::path& path);

// Opens the regular file at the absolute `path` as above, but following no
// symbolic link: the path is walked name by name from "/", and a name that
// is a link, a folder on the way or the file itself, fails with the
// operating system's error text, as does a "." or ".." name or an empty one.
// The file opened is thus the one at exactly these names, also when a folder
// on the way is swapped for a link meanwhile: a path that was resolved and
// checked (a canonical path inside some folder) opens that file or nothing.
Result<UniqueFd> open_regular_file_without_following_links(const std::filesystem::path& path);

// The whole content of a regular file, opened as above.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The rest of an open file's content, from its current position to its end.
Result<std::string> read_open_file(int fd);

// Reads up to `size` bytes of the open file from `offset` on; fewer only at
// its end. Fails with the operating system's error text.
Result<std::size_t> read_file_at(int fd, std::uint64_t offset, char* buffer, std::size_t size);

// Creates the file, or empties an existing one, and writes the bytes in
// place. Fails with the operating system's error text.
Status write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// Opens the file for writing at explicit positions, creating it or cutting
// an existing one to length 0. Fails with the operating system's error text.
Result<UniqueFd> open_for_writing(const std::filesystem::path& path);

// Reserves `size` bytes of disk for the open file and makes that its length,
// so that a disk without room fails here rather than half-way through the
// writes. Fails with the operating system's error text.
Status reserve_file_length(int fd, std::uint64_t size);

// Writes every byte at `offset` without moving a shared file position, so
// several threads may write disjoint ranges of one file. A write that
// accepts no byte fails. Fails with the operating system's error text.
Status write_at(int fd, std::uint64_t offset, std::string_view bytes);

// Lets the file's owner run it (the owner-execute permission), leaving its
// other permissions. Fails with the operating system's error text.
Status allow_owner_execute(const std::filesystem::path& path);

// Writes the rest of the open file `from`, from its position to its end, to
// `to` at its position. Fails with the operating system's text for the read
// or write that failed: a disk without room says "No space left on device"
// also when it took part of the bytes first.
Status copy_open_file(int from, int to);

// Copies the regular file `source` into the new file `destination`, with its
// content and permission bits. A link in `source`'s place is not followed,
// and a `destination` that exists already (a link included) is not written
// through: both fail. Fails with the operating system's error text ("File
// exists" for a taken name, "No space left on device" for a full disk); what
// was written of `destination` stays.
Status copy_file_to_new(const std::filesystem::path& source, const std::filesystem::path& destination);

// Creates a file that must not exist yet, for writing. Fails with the
// operating system's error text, also when the name is taken.
Result<UniqueFd> create_new_file(const std::filesystem::path& path,
                                       FileAccess access = FileAccess::everyone_reads);

// Creates the folder (its parent must exist): true when it was made, false
// when something of that name already exists. Fails with the operating
// system's error text.
Result<bool> create_new_directory(const std::filesystem::path& path);

// Creates the folder, with its missing parents, so that only the user the
// program runs as may enter it (mode 0700; the parents get the usual mode).
// A folder already there is left as it is. Fails with the operating
// system's error text.
Status create_owner_only_folder(const std::filesystem::path& path);

struct FileMetadata {
  std::uint64_t size_bytes = 0;
  // Last write time since 1970-01-01T00:00:00Z; seconds are negative for
  // a time before then.
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;  // 0 to 999,999,999
  // Which file it is: a file moved into the name has another identity than
  // the one it replaced, whatever its size and time.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileMetadata&) const = default;
};

// The metadata of the file the path names, links followed. Fails with the
// operating system's error text.
Result<FileMetadata> file_metadata(const std::filesystem::path& path);

// Flushes what was written to the file down to the disk.
Status sync_file(int fd);

// Flushes the folder's entries (a rename or a new name in it) down to the disk.
Status sync_folder(const std::filesystem::path& folder);

// `stem` as a name made of it and `other_bytes` more bytes may hold it in
// `folder`: cut at the end of a character where that name would be longer
// than the longest file name the folder's file system takes.
std::string stem_fitting_name(const std::filesystem::path& folder, std::string_view stem, std::size_t other_bytes);

// The same, for a folder whose file system reports `reported_longest` as its
// longest name in bytes (0 or less: it cannot tell). A name never passes
// 255 bytes: FAT and exFAT report the 1,530 bytes that their 255 characters
// could take in UTF-8, yet refuse a name of more than 255 characters, and a
// longer name would not move to a folder elsewhere either.
std::string stem_fitting_reported_name(std::string_view stem, std::size_t other_bytes, long reported_longest);

// Moves `from` to `to` in one step unless `to` exists: true when moved, false
// when `to` was already there (nothing changed then). Fails with the
// operating system's error text.
Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace clipmora

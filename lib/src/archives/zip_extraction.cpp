/*
 * Extracts a ZIP archive into a destination folder, replacing whatever was there, and refuses
 * entries that could land outside it. The archive file is opened here, and its central directory
 * is scanned by hand to learn which stored names hold a NUL. The descriptor is then handed to
 * libzip, which extracts the entries in directory order and stops at the first failure. Each name
 * must pass is_safe_entry_name and relative_target. Symbolic links are refused, and the
 * owner-execute bit of Unix-made entries is kept. Every error is one of the caller's messages with
 * the cause filled in.
 */
#include "archives/zip_extraction.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/pipes.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// Size of the stack buffer each entry is copied through.
constexpr std::size_t kCopyBlockBytes = 8 * 1024;
// Only entries made on Unix carry a Unix mode; others get no special handling.
constexpr zip_uint8_t kMadeOnUnix = ZIP_OPSYS_UNIX;
// The Unix file mode that such an entry carries in the high half of its
// external attributes.
constexpr zip_uint32_t kFileKindMask = 0170000;
constexpr zip_uint32_t kSymbolicLinkKind = 0120000;
constexpr zip_uint32_t kOwnerExecute = 0100;

// Archives may use either separator, so both count everywhere a name is split.
bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Builds a failure from a caller message with its placeholder filled by the cause.
Failure with_cause(std::string_view message, std::string_view cause) { return fail(fill_message(message, {cause})); }

// The records of the archive that name its entries, read here because the
// ZIP reader hides a NUL in a name: it puts a space in its place, or, in a
// Unicode path field, ends the name there.
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint16_t kUnicodePathField = 0x7075;
// The end record's fixed part; a comment of up to 0xffff bytes may follow it, so it lies within
// the last 22 + 65535 bytes.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLongestArchiveComment = 0xffff;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kZip64EndRecordBytes = 56;
// Fixed part of a central directory entry, before its name, extra fields and comment.
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kUnicodePathHeaderBytes = 5;  // a version byte and the CRC-32 of the plain name

// A little-endian number of `width` bytes at `at`; the caller has checked
// that the bytes are there.
std::uint64_t number_at(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  // Reads from the highest byte down. For example, bytes 50 4b 05 06 give 0x06054b50.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool holds_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

Result<std::string> read_exactly(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  // Comparing against file_size − offset avoids the overflow that offset + size could cause.
  if (offset > file_size || size > file_size - offset) return fail("tệp nén trỏ ra ngoài chính nó");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  auto got = read_file_at(fd, offset, bytes.data(), bytes.size());
  if (!got) return got.failure();
  if (*got != bytes.size()) return fail("tệp nén bị cắt cụt");
  return bytes;
}

struct CentralDirectory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The central directory as the end record names it, or the ZIP64 end record
// when a locator stands before the end record.
Result<CentralDirectory> find_central_directory(int fd, std::uint64_t file_size) {
  // Files shorter than the largest possible tail are read whole.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecordBytes + kLongestArchiveComment);
  auto tail = read_exactly(fd, file_size - tail_size, tail_size, file_size);
  if (!tail) return tail.failure();
  if (tail->size() < kEndRecordBytes) return fail("không thấy bản ghi cuối của tệp nén");
  std::size_t at = tail->size() - kEndRecordBytes;
  // Scans backwards from the last place a full record fits, so the last signature found is taken.
  while (number_at(*tail, at, 4) != kEndRecordSignature) {
    if (at == 0) return fail("không thấy bản ghi cuối của tệp nén");
    --at;
  }
  const std::uint64_t end_record = file_size - tail_size + at;
  // In the end record, the entry count is at 10 (2 bytes), the directory size at 12 (4) and its
  // offset at 16 (4).
  CentralDirectory directory{number_at(*tail, at + 16, 4), number_at(*tail, at + 12, 4), number_at(*tail, at + 10, 2)};
  // The 20-byte ZIP64 locator sits right before the end record; with no room for it, the plain
  // values are used.
  if (end_record < kZip64LocatorBytes) return directory;
  auto locator = read_exactly(fd, end_record - kZip64LocatorBytes, kZip64LocatorBytes, file_size);
  if (!locator) return locator.failure();
  if (number_at(*locator, 0, 4) != kZip64LocatorSignature) return directory;
  // Bytes 8–15 of the locator hold the position of the ZIP64 end record.
  auto record = read_exactly(fd, number_at(*locator, 8, 8), kZip64EndRecordBytes, file_size);
  if (!record) return record.failure();
  if (number_at(*record, 0, 4) != kZip64EndRecordSignature) return fail("bản ghi cuối ZIP64 hỏng");
  // In the ZIP64 record, the total entry count is at 32, the size at 40 and the offset at 48, each
  // 8 bytes wide.
  return CentralDirectory{number_at(*record, 48, 8), number_at(*record, 40, 8), number_at(*record, 32, 8)};
}

// True when the Unicode path field among an entry's extra fields holds a NUL.
bool unicode_path_holds_nul(std::string_view extra) {
  std::size_t at = 0;
  // Each extra field is a 2-byte id and a 2-byte size, followed by that many bytes.
  while (at + 4 <= extra.size()) {
    const auto id = number_at(extra, at, 2);
    const auto size = static_cast<std::size_t>(number_at(extra, at + 2, 2));
    // substr clamps a size that runs past the end, and the next step then moves at beyond the end,
    // which ends the loop.
    const std::string_view data = extra.substr(at + 4, size);
    if (id == kUnicodePathField && data.size() > kUnicodePathHeaderBytes &&
        holds_nul(data.substr(kUnicodePathHeaderBytes))) {
      return true;
    }
    at += 4 + size;
  }
  return false;
}

// For each entry, in the order of the central directory: whether its name,
// as the archive stores it, holds a NUL.
Result<std::vector<bool>> names_holding_nul(int fd) {
  auto file_size = open_file_size(fd);
  if (!file_size) return file_size.failure();
  auto directory = find_central_directory(fd, *file_size);
  if (!directory) return directory.failure();
  auto bytes = read_exactly(fd, directory->offset, directory->size, *file_size);
  if (!bytes) return bytes.failure();
  const std::string_view records(*bytes);
  std::vector<bool> found;
  std::size_t at = 0;
  // The declared entry count drives the walk, and every step checks that a full fixed part and the
  // signature are there.
  for (std::uint64_t entry = 0; entry < directory->entries; ++entry) {
    if (at + kDirectoryEntryBytes > records.size() || number_at(records, at, 4) != kDirectoryEntrySignature) {
      return fail("mục lục của tệp nén hỏng");
    }
    // Name, extra and comment lengths are at 28, 30 and 32 of the fixed part.
    const auto name_size = static_cast<std::size_t>(number_at(records, at + 28, 2));
    const auto extra_size = static_cast<std::size_t>(number_at(records, at + 30, 2));
    const auto comment_size = static_cast<std::size_t>(number_at(records, at + 32, 2));
    const std::size_t next = at + kDirectoryEntryBytes + name_size + extra_size + comment_size;
    // The variable parts must fit before anything is cut from them.
    if (next > records.size()) return fail("mục lục của tệp nén hỏng");
    const std::string_view name = records.substr(at + kDirectoryEntryBytes, name_size);
    const std::string_view extra = records.substr(at + kDirectoryEntryBytes + name_size, extra_size);
    found.push_back(holds_nul(name) || unicode_path_holds_nul(extra));
    at = next;
  }
  return found;
}

// Deleters for unique_ptr. Discarding closes the archive without writing anything back.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry's place below the destination: "\" read as "/", "." and ".."
// resolved ("." is the destination itself). Nothing when that place is not
// inside the destination.
std::optional<fs::path> relative_target(std::string_view name) {
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // lexically_normal resolves the dots. For example, "a/./b/../c" becomes "a/c", "a/.." becomes
  // ".", and "../x" keeps its leading "..", so it is refused.
  fs::path relative = fs::path(slashed).lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

struct EntryMode {
  bool symbolic_link = false;
  bool owner_execute = false;
};

EntryMode entry_mode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // A failed lookup or an entry made elsewhere counts as a plain file with no execute bit.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != kMadeOnUnix) {
    return {};
  }
  // The Unix mode is stored in the upper 16 bits of the external attributes.
  const zip_uint32_t mode = attributes >> 16;
  return {(mode & kFileKindMask) == kSymbolicLinkKind, (mode & kOwnerExecute) != 0};
}

Status copy_entry(zip_file_t* entry, const fs::path& target, const ZipExtractionMessages& messages) {
  std::error_code error;
  // Parent folders are made as needed, since entries may name files before, or without, their
  // folders.
  fs::create_directories(target.parent_path(), error);
  if (error) return with_cause(messages.not_extracted, error.message());
  auto file = open_for_writing(target);
  if (!file) return with_cause(messages.not_extracted, file.error());
  std::array<char, kCopyBlockBytes> block;
  // Copies until zip_fread reports the end with 0; a negative count is a read error.
  for (;;) {
    const zip_int64_t got = zip_fread(entry, block.data(), block.size());
    if (got < 0) return with_cause(messages.not_extracted, zip_error_strerror(zip_file_get_error(entry)));
    if (got == 0) return {};
    if (auto written = write_all(file->get(), std::string_view(block.data(), static_cast<std::size_t>(got)));
        !written) {
      return with_cause(messages.not_extracted, written.error());
    }
  }
}

Status extract_entry(zip_t* archive, zip_uint64_t index, bool name_holds_nul, const fs::path& destination,
                     const ZipExtractionMessages& messages) {
  const Failure unsafe_name = fail(std::string(messages.unsafe_name));
  // The entry is opened before the name is checked, so an entry that cannot be opened reports
  // damage even when its name would also be refused.
  std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return with_cause(messages.archive_damaged, zip_strerror(archive));
  const char* raw_name = zip_get_name(archive, index, 0);
  if (raw_name == nullptr) return with_cause(messages.archive_damaged, zip_strerror(archive));
  const std::string_view name(raw_name);
  // The NUL flag comes from the raw directory bytes, because the name libzip returns cannot show
  // one.
  if (name_holds_nul || !is_safe_entry_name(name)) return unsafe_name;
  const auto relative = relative_target(name);
  const EntryMode mode = entry_mode(archive, index);
  if (!relative || mode.symbolic_link) return unsafe_name;

  // An empty name never gets here, since relative_target refuses it, so back() always has a
  // character. A trailing separator marks a folder.
  const bool folder = is_separator(name.back());
  // "./" may stand for the destination folder, but a file named "." may not.
  if (!folder && *relative == ".") return unsafe_name;  // a file cannot take the destination's place
  const fs::path target = destination / *relative;
  if (folder) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return with_cause(messages.not_extracted, error.message());
    return {};
  }
  if (auto copied = copy_entry(entry.get(), target, messages); !copied) return copied;
  // Only the owner-execute bit is carried over; other permission bits are left as the file was
  // created.
  if (mode.owner_execute) {
    if (auto allowed = allow_owner_execute(target); !allowed) return with_cause(messages.not_extracted, allowed.error());
  }
  return {};
}

}  // namespace

// Tracks folder depth over the components. "." and empty parts leave it unchanged, and ".." lowers
// it. For example, "a/../../b" goes 1, 0, −1 and is refused, while "a/b/../c" never drops below 0.
// Running to start == size also visits a final empty component. An empty name passes here.
bool is_safe_entry_name(std::string_view name) {
  if (name.empty()) return true;
  if (is_separator(name.front())) return false;  // a root, or a UNC prefix ("\\server")
  // A drive letter such as "C:" marks a Windows path outside the destination.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (--depth < 0) return false;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

Status extract_zip_archive(const fs::path& archive_path, const fs::path& destination,
                           const ZipExtractionMessages& messages) {
  std::error_code error;
  // symlink_status removes a link standing at the destination rather than what it points to. A
  // missing destination, or an error reading its status, skips the removal.
  if (fs::symlink_status(destination, error).type() != fs::file_type::not_found && !error) {
    fs::remove_all(destination, error);
    if (error) return with_cause(messages.old_folder_not_removed, error.message());
  }
  auto file = open_regular_file_for_reading(archive_path);
  if (!file) return with_cause(messages.archive_not_opened, file.error());
  // Read while the descriptor is still this code's: the ZIP reader closes it.
  auto nul_names = names_holding_nul(file->get());
  int open_error = 0;
  std::unique_ptr<zip_t, ZipDiscard> archive(zip_fdopen(file->get(), ZIP_RDONLY, &open_error));
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, open_error);
    const std::string cause = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return with_cause(messages.archive_damaged, cause);
  }
  // Released only after zip_fdopen succeeds; before that, file still closes the descriptor on each
  // return.
  file->release();  // the archive owns the descriptor now

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Both zero entries and the −1 error count end without extracting anything.
  if (count <= 0) return {};
  if (!nul_names) return with_cause(messages.archive_damaged, nul_names.error());
  // The counts must match so that each index lines up with its flag from the central directory.
  if (static_cast<std::uint64_t>(count) != nul_names->size()) {
    return with_cause(messages.archive_damaged, "số mục của tệp nén không khớp mục lục");
  }
  // The first failing entry ends extraction, and entries already extracted are left in place.
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto at = static_cast<zip_uint64_t>(index);
    if (auto extracted = extract_entry(archive.get(), at, (*nul_names)[at], destination, messages); !extracted) {
      return extracted;
    }
  }
  return {};
}

}  // namespace clipmora

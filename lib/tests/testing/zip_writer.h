#pragma once

// ZIP archives made byte by byte for tests, so that an archive can hold what
// no well-behaved writer makes: unsafe names, repeated names, a wrong
// CRC-32, an encrypted or unknown entry. Entries are stored, not compressed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clipmora::testing {

struct ZipEntry {
  std::string name;  // the raw name bytes
  std::string data;
  // Made on Unix with this file mode (permissions and file kind, such as
  // 0100755 for a program or 0120777 for a symbolic link); made on DOS
  // without one.
  std::optional<std::uint32_t> unix_mode;
  std::uint16_t method = 0;  // 0 is stored; anything else is left unread
  bool encrypted = false;    // the general-purpose flag of encryption
  std::optional<std::uint32_t> crc;  // in place of the data's own CRC-32
  // A Unicode path field in the central directory, which a reader takes in
  // place of `name` (it carries the CRC-32 of `name`).
  std::optional<std::string> unicode_path;
};

// How the archive ends: with the end record alone, or with a ZIP64 end
// record and its locator before it (the end record then points there).
enum class ZipEnd { plain, zip64 };

// The whole archive: local headers and data, the central directory, the end
// records.
std::string zip_archive(const std::vector<ZipEntry>& entries, ZipEnd end = ZipEnd::plain);

// The CRC-32 of ZIP archives.
std::uint32_t zip_crc32(const std::string& bytes);

}  // namespace clipmora::testing

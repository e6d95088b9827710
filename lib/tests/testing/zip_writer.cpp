/*
 * Builds a whole ZIP archive in memory: each entry's local header and data go straight into
 * `archive`, while its central directory entry builds up in a separate `directory` string. After
 * all entries, the directory is added at the end, optionally followed by a ZIP64 end record and
 * its locator, and then the end record. All numbers are written little-endian by the put helpers.
 */
#include "testing/zip_writer.h"

namespace clipmora::testing {
namespace {

// Low byte first; bits above the low 16 are dropped.
void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xffffffffu));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The Unicode path extra field: its id, its size, version 1, the CRC-32 of
// the plain name and the UTF-8 name.
std::string unicode_path_field(const ZipEntry& entry) {
  // With no Unicode path the field is empty, so the directory's extra length comes out 0.
  if (!entry.unicode_path) return {};
  std::string field;
  put16(field, 0x7075);
  // The size counts the version byte and the 4-byte CRC besides the name: a 6-byte path gives 11.
  put16(field, static_cast<std::uint32_t>(5 + entry.unicode_path->size()));
  field.push_back(1);
  put32(field, zip_crc32(entry.name));
  field += *entry.unicode_path;
  return field;
}

constexpr std::uint16_t kMadeByDos = 20;             // version 2.0, MS-DOS
// The high byte 3 marks the archive as made on Unix, which tells a reader to take the file mode
// from the external attributes.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 20;  // version 2.0, Unix
constexpr std::uint16_t kNeeded = 20;

}  // namespace

std::uint32_t zip_crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // A bitwise CRC-32 with the reflected polynomial; `0u - (crc & 1u)` is all ones when the low
    // bit is set and zero otherwise, so the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string zip_archive(const std::vector<ZipEntry>& entries, ZipEnd end) {
  std::string archive;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    // Taken before the local header is written, because the directory entry must point at that
    // header's start.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    // An overriding CRC goes into both the local and the directory header, so the two always
    // agree.
    const std::uint32_t crc = entry.crc.value_or(zip_crc32(entry.data));
    const std::uint16_t flags = entry.encrypted ? 1 : 0;
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto name_size = static_cast<std::uint16_t>(entry.name.size());

    put32(archive, 0x04034b50);
    put16(archive, kNeeded);
    put16(archive, flags);
    put16(archive, entry.method);
    put32(archive, 0);  // time and date
    put32(archive, crc);
    put32(archive, size);
    // Stored data, so the compressed and uncompressed sizes are both the data's length.
    put32(archive, size);
    put16(archive, name_size);
    // No extra field here: the Unicode path field is written only into the central directory.
    put16(archive, 0);
    archive += entry.name;
    archive += entry.data;

    put32(directory, 0x02014b50);
    put16(directory, entry.unix_mode ? kMadeByUnix : kMadeByDos);
    put16(directory, kNeeded);
    put16(directory, flags);
    put16(directory, entry.method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    const std::string extra = unicode_path_field(entry);
    put16(directory, name_size);
    put16(directory, static_cast<std::uint32_t>(extra.size()));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // The mode fills the high 16 bits of the external attributes, e.g. 0100755 << 16.
    put32(directory, entry.unix_mode ? *entry.unix_mode << 16 : 0);
    put32(directory, offset);
    directory += entry.name;
    directory += extra;
  }
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  const bool zip64 = end == ZipEnd::zip64;
  if (zip64) {
    const std::uint64_t record_offset = archive.size();
    put32(archive, 0x06064b50);
    // 44 is the record's full 56 bytes minus its signature and this 8-byte size field.
    put64(archive, 44);  // the size of the rest of the record
    put16(archive, 45);
    put16(archive, 45);
    put32(archive, 0);
    put32(archive, 0);
    put64(archive, entries.size());
    put64(archive, entries.size());
    put64(archive, directory.size());
    put64(archive, directory_offset);
    put32(archive, 0x07064b50);
    put32(archive, 0);
    put64(archive, record_offset);
    put32(archive, 1);
  }
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  // With ZIP64, these all-ones values tell a reader to take the counts and offsets from the ZIP64
  // record instead.
  put16(archive, zip64 ? 0xffff : static_cast<std::uint32_t>(entries.size()));
  put16(archive, zip64 ? 0xffff : static_cast<std::uint32_t>(entries.size()));
  put32(archive, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(directory.size()));
  put32(archive, zip64 ? 0xffffffffu : directory_offset);
  put16(archive, 0);
  return archive;
}

}  // namespace clipmora::testing

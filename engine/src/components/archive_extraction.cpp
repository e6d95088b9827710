#include "components/archive_extraction.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/pipes.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlockBytes = 8 * 1024;
constexpr zip_uint8_t kMadeOnUnix = ZIP_OPSYS_UNIX;
// The Unix file mode that such an entry carries in the high half of its
// external attributes.
constexpr zip_uint32_t kFileKindMask = 0170000;
constexpr zip_uint32_t kSymbolicLinkKind = 0120000;
constexpr zip_uint32_t kOwnerExecute = 0100;

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Failure unsafe_name() { return fail("Tệp tải về có đường dẫn không an toàn."); }

Failure not_extracted(std::string_view cause) { return fail(fill_message("Không giải nén được: {}", {cause})); }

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
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != kMadeOnUnix) {
    return {};
  }
  const zip_uint32_t mode = attributes >> 16;
  return {(mode & kFileKindMask) == kSymbolicLinkKind, (mode & kOwnerExecute) != 0};
}

Status copy_entry(zip_file_t* entry, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return not_extracted(error.message());
  auto file = open_for_writing(target);
  if (!file) return not_extracted(file.error());
  std::array<char, kCopyBlockBytes> block;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, block.data(), block.size());
    if (got < 0) return not_extracted(zip_error_strerror(zip_file_get_error(entry)));
    if (got == 0) return {};
    if (auto written = write_all(file->get(), std::string_view(block.data(), static_cast<std::size_t>(got)));
        !written) {
      return not_extracted(written.error());
    }
  }
}

Status extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& destination) {
  std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail(fill_message("Tệp tải về hỏng: {}", {zip_strerror(archive)}));
  const char* raw_name = zip_get_name(archive, index, 0);
  if (raw_name == nullptr) return fail(fill_message("Tệp tải về hỏng: {}", {zip_strerror(archive)}));
  const std::string_view name(raw_name);
  if (!is_safe_entry_name(name)) return unsafe_name();
  const auto relative = relative_target(name);
  const EntryMode mode = entry_mode(archive, index);
  if (!relative || mode.symbolic_link) return unsafe_name();

  const bool folder = is_separator(name.back());
  if (!folder && *relative == ".") return unsafe_name();  // a file cannot take the destination's place
  const fs::path target = destination / *relative;
  if (folder) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return not_extracted(error.message());
    return {};
  }
  if (auto copied = copy_entry(entry.get(), target); !copied) return copied;
  if (mode.owner_execute) {
    if (auto allowed = allow_owner_execute(target); !allowed) return not_extracted(allowed.error());
  }
  return {};
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.empty()) return true;
  if (is_separator(name.front())) return false;  // a root, or a UNC prefix ("\\server")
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

Status extract_component_archive(const fs::path& archive_path, const fs::path& destination) {
  std::error_code error;
  if (fs::symlink_status(destination, error).type() != fs::file_type::not_found && !error) {
    fs::remove_all(destination, error);
    if (error) return fail(fill_message("Không dọn được thư mục cũ: {}", {error.message()}));
  }
  auto file = open_regular_file_for_reading(archive_path);
  if (!file) return fail(fill_message("Không mở được tệp tải: {}", {file.error()}));
  int open_error = 0;
  std::unique_ptr<zip_t, ZipDiscard> archive(zip_fdopen(file->get(), ZIP_RDONLY, &open_error));
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, open_error);
    const std::string cause = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return fail(fill_message("Tệp tải về hỏng: {}", {cause}));
  }
  file->release();  // the archive owns the descriptor now

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    if (auto extracted = extract_entry(archive.get(), static_cast<zip_uint64_t>(index), destination); !extracted) {
      return extracted;
    }
  }
  return {};
}

}  // namespace clipmora

#include "render/output_paths.h"

#include <string>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/random_uuid.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOutputExists = "Tệp đầu ra đã tồn tại. Hãy chọn tên khác.";

// The position of the extension's dot in a file name, or npos when it has
// none (no dot, or only a leading one).
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

Result<OutputPaths> check_output_path(std::string_view output_path, const std::vector<SourceVideo>& sources) {
  const auto named = path_from_text(output_path);
  if (!named) return fail("Không thể truy cập thư mục đầu ra: đường dẫn chứa ký tự NUL.");
  const fs::path& path = *named;
  const std::string name = path.filename().string();
  const std::size_t dot = extension_dot(name);
  if (dot == std::string::npos || name.substr(dot + 1) != "mp4") return fail("Tệp đầu ra phải có phần mở rộng .mp4.");
  // A relative path would be read from the engine's working folder, which
  // is whatever its starter's was.
  if (!path.is_absolute()) return fail("Đường dẫn tệp đầu ra phải là đường dẫn tuyệt đối.");

  std::error_code error;
  if (fs::exists(path, error)) return fail(kOutputExists);

  const fs::path folder = fs::canonical(path.parent_path(), error);
  if (error) return fail(fill_message("Không thể truy cập thư mục đầu ra: {}", {error.message()}));

  OutputPaths paths;
  paths.final_path = folder / name;
  for (const SourceVideo& source : sources) {
    const auto source_path = path_from_text(source.path);
    if (!source_path) continue;
    const fs::path canonical_source = fs::canonical(*source_path, error);
    if (!error && canonical_source == paths.final_path) return fail("Không được ghi đè video nguồn.");
  }
  std::string stem = name.substr(0, dot);
  if (!is_valid_utf8(stem)) stem = "video";
  // The part file's name is longer than the output's: its stem is cut where
  // the output's name is as long as the folder allows.
  constexpr std::size_t kAroundStem = 2 + kUuidLength + std::string_view(".part.mp4").size();
  stem = stem_fitting_name(folder, stem, kAroundStem);
  paths.part_path = folder / fill_message(".{}.{}.part.mp4", {stem, random_uuid_v4()});
  return paths;
}

Status move_into_place(const OutputPaths& paths) {
  auto moved = rename_without_replacing(paths.part_path, paths.final_path);
  if (!moved) return fail(fill_message("Không thể hoàn tất tệp đầu ra: {}", {moved.error()}));
  if (!*moved) {
    std::error_code ignored;
    fs::remove(paths.part_path, ignored);
    return fail(kOutputExists);
  }
  return {};
}

}  // namespace clipmora

/*
 * Names and creates each video's working folder under the `videos` folder of its project.
 * video_folder_name joins a stem taken from the source's file name with the first characters of
 * its id. Both parts pass through a character mapping that turns separators, reserved characters
 * and control characters into hyphens. ensure_video_folder builds on project_videos_directory,
 * which builds on ensure_project_folders, and then creates the named folder.
 */
#include "storage/video_folders.h"

#include <optional>
#include <system_error>
#include <vector>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "storage/project_folders.h"

namespace clipmora {
namespace {

constexpr std::size_t kMaxStemCharacters = 60;
// Both limits count code points, not bytes.
constexpr std::size_t kIdCharacters = 8;
constexpr std::string_view kFallbackStem = "video";

// The last path component of `name`, "/" and "\" both separating; none for
// an empty name, a bare root, or a last component "..". A "." component
// names nothing and is passed over, as in a path.
std::optional<std::string_view> last_component(std::string_view name) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  // Using `<=` also visits the text after a final separator, which is empty and skipped; e.g.
  // "clips/a.mp4/" gives "a.mp4", "../b" gives "b", "a/.." gives none.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

// The component without its last extension; a name whose only dot is its
// first character keeps its whole text.
std::string_view file_stem(std::string_view component) {
  const std::size_t dot = component.rfind('.');
  // E.g. ".hidden" stays ".hidden", and "a.b.mp4" gives "a.b".
  if (dot == std::string_view::npos || dot == 0) return component;
  return component.substr(0, dot);
}

bool is_mapped_to_hyphen(char32_t c) {
  // Code points 0 to 31 and 127 to 159 (the C0 controls, DEL and the C1 controls) all map to
  // hyphens.
  if (c <= 31 || (c >= 127 && c <= 159)) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// The characters of `text`, up to `limit` of them, each mapped by `map`.
template <class Map>
std::string map_characters(std::string_view text, std::size_t limit, Map map) {
  // Decoding lossily first means invalid bytes never reach the output raw, and the loop below
  // always walks well-formed code points.
  const std::string valid = decode_utf8_lossy(text);
  std::string out;
  std::size_t index = 0;
  for (std::size_t count = 0; index < valid.size() && count < limit; ++count) {
    const std::size_t start = index;
    char32_t c = 0;
    next_utf8_code_point(valid, index, c);
    if (map(c)) {
      out.push_back('-');
    } else {
      // An unmapped character is copied as its own encoded bytes, so one multibyte character
      // counts once toward `limit`.
      out.append(valid, start, index - start);
    }
  }
  return out;
}

std::string folder_stem(const MediaSource& source) {
  auto component = last_component(source.name);
  if (!component) return std::string(kFallbackStem);
  std::string mapped = map_characters(file_stem(*component), kMaxStemCharacters, is_mapped_to_hyphen);
  // Trimming and dot removal come after the 60-character cut, so a cut ending in spaces or dots is
  // cleaned too; e.g. "  clip..mp4" gives the stem "  clip." and then "clip".
  std::string_view stem = trim_white_space(mapped);
  while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
  // E.g. a name "...mp4" gives the stem "..", which loses both dots and falls back to "video".
  if (stem.empty()) return std::string(kFallbackStem);
  return std::string(stem);
}

}  // namespace

Result<std::filesystem::path> project_videos_directory(const EngineDirectories& directories,
                                                             std::string_view project_id) {
  // A failure of ensure_project_folders is passed on unchanged.
  auto project = ensure_project_folders(directories, project_id);
  if (!project) return project.failure();
  auto videos = *project / "videos";
  std::error_code error;
  std::filesystem::create_directories(videos, error);
  if (error) return fail(fill_message("Không tạo được thư mục video của dự án: {}", {error.message()}));
  return videos;
}

std::string video_folder_name(const MediaSource& source) {
  const std::string id_part =
      map_characters(source.id, kIdCharacters, [](char32_t c) { return c == '.' || is_mapped_to_hyphen(c); });
  // E.g. the name "C:\clips\Trip: day 1.mp4" with the id "9f3a2b7c-41" gives "Trip- day
  // 1-9f3a2b7c".
  return fill_message("{}-{}", {folder_stem(source), id_part});
}

Result<std::filesystem::path> ensure_video_folder(const EngineDirectories& directories,
                                                        std::string_view project_id, const MediaSource& source) {
  auto videos = project_videos_directory(directories, project_id);
  if (!videos) return videos.failure();
  auto folder = *videos / video_folder_name(source);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The message names the source's name, not the mapped folder name.
  if (error) return fail(fill_message("Không tạo được thư mục của video {}: {}", {source.name, error.message()}));
  return folder;
}

}  // namespace clipmora

/*
 * Turns filesystem paths into FFmpeg input strings and escapes a path for filter graphs. Source
 * videos, sound files and freshly written helper files all pass through ffmpeg_file_input. So each
 * reaches FFmpeg as a canonical "file:" path that was a regular file at the moment it was
 * resolved.
 */
#include "render/ffmpeg_inputs.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/system_error_text.h"

namespace clipmora {
namespace {

// Puts a backslash before every character of text found in special; with special "\':" the text
// a:b becomes a\:b.
std::string escaped(std::string_view text, std::string_view special) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> ffmpeg_file_input(const std::filesystem::path& path) {
  std::error_code error;
  // An is_regular_file error leaves its result false, so an unreadable path is reported as absent
  // and nothing is thrown.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return "file:" + canonical.string();
}

Result<FfmpegSourceInputs> resolve_source_inputs(const EditPlan& plan) {
  FfmpegSourceInputs inputs;
  for (const EditSegment& segment : plan.segments) {
    // Several segments may share a source, and its input is resolved only once. The first source
    // with a matching id wins, and a segment whose id matches no source adds nothing.
    if (inputs.contains(segment.source_id)) continue;
    for (const SourceVideo& source : plan.sources) {
      if (source.id != segment.source_id) continue;
      const auto named = path_from_text(source.path);
      auto input = named ? ffmpeg_file_input(*named) : std::nullopt;
      if (!input) return fail(fill_message("Không tìm thấy video nguồn: {}", {source.path}));
      inputs.emplace(source.id, std::move(*input));
      break;
    }
  }
  return inputs;
}

std::string source_input(const FfmpegSourceInputs& inputs, const std::string& source_id) {
  const auto found = inputs.find(source_id);
  return found == inputs.end() ? std::string() : found->second;
}

Result<std::vector<std::string>> resolve_sound_inputs(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> inputs;
  inputs.reserve(files.size());
  for (const auto& file : files) {
    auto input = ffmpeg_file_input(file);
    if (!input) return fail(fill_message("Thiếu tệp âm thanh đi kèm: {}", {path_text(file)}));
    inputs.push_back(std::move(*input));
  }
  return inputs;
}

Result<std::string> write_ffmpeg_input_file(const std::filesystem::path& path, std::string_view content) {
  if (auto written = write_file_bytes(path, content); !written) return written.failure();
  auto input = ffmpeg_file_input(path);
  // The file was just written, so a failed lookup here means it vanished or stopped being a
  // regular file in between.
  if (!input) return fail(system_error_text(ENOENT));  // gone again at once
  return std::move(*input);
}

std::string filter_graph_path(const std::filesystem::path& path) {
  // The option-level escape is applied first and the graph-level escape wraps it, so a:b becomes
  // a\:b and then a\\:b.
  return escaped(escaped(path.string(), "\\':"), "\\'[],;");
}

}  // namespace clipmora

/*
 * Cleans reference scripts and checks them against their limits before they go to the model.
 * normalize_reference_script is the one cleaner. resolve_reference_scripts applies it to the
 * scripts sent with a request and matches each to a video of the analysis.
 * read_reference_script_file applies it to a file after checking the file's extension, type, size
 * and encoding.
 */
#include "ai/reference_script.h"

#include <filesystem>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"

namespace clipmora {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// Drops C0 controls other than tab and line feed, plus DEL and the C1 range; the caller handles CR
// before this test.
bool is_dropped_control(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F); }

std::string too_long_message(std::string_view name, std::size_t characters) {
  return fill_message("Kịch bản của '{}' dài {} ký tự, vượt giới hạn {} ký tự.",
                      {name, std::to_string(characters), std::to_string(kMaxReferenceScriptCharacters)});
}

// The extension of the file name: none for "..", or when its only dot is
// its first character; ASCII letters in lower case.
std::string lower_case_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  // ".." needs its own case because its last dot is at index 1, not 0. A name like ".txt" has its
  // only dot first and so no extension, and "notes." has an empty one, so both are refused.
  if (name == ".." || dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

std::string normalize_reference_script(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  // Only byte-order marks before the first other code point are skipped; a mark later in the text
  // is kept.
  bool leading = true;
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t start = index;
    char32_t c = 0;
    next_utf8_code_point(text, index, c);
    if (leading && c == kByteOrderMark) continue;
    leading = false;
    if (c == '\r') {
      normalized.push_back('\n');
      // For example, "a\r\nb\rc" becomes "a\nb\nc".
      if (index < text.size() && text[index] == '\n') ++index;  // CR LF is one line end
      continue;
    }
    if (is_dropped_control(c)) continue;
    // Each kept code point is copied as its original bytes, from start up to the advanced index.
    normalized.append(text, start, index - start);
  }
  // Trimming after the loop also removes white space that was left at the ends once controls were
  // dropped.
  return std::string(trim_white_space(normalized));
}

Result<std::map<std::string, std::string>> resolve_reference_scripts(
    const std::vector<AnalyzedSource>& videos, const std::map<std::string, std::string>& scripts) {
  std::map<std::string, std::string> resolved;
  // An unknown video id fails the whole request even when its script is blank, because the match
  // comes before normalising.
  for (const auto& [video_id, script] : scripts) {
    const AnalyzedSource* video = nullptr;
    for (const auto& candidate : videos) {
      if (candidate.source.id == video_id) {
        video = &candidate;
        break;
      }
    }
    if (video == nullptr) return fail("Kịch bản tham chiếu trỏ tới video không thuộc dự án.");
    std::string normalized = normalize_reference_script(script);
    // A script that is blank after normalising is dropped, so run_transcript_correction finds no
    // script for that video.
    if (normalized.empty()) continue;
    const std::size_t characters = utf8_character_count(normalized);
    // The limit counts characters of the normalised text, so stripped controls and trimmed space
    // do not count.
    if (characters > kMaxReferenceScriptCharacters) return fail(too_long_message(video->source.name, characters));
    resolved.emplace(video_id, std::move(normalized));
  }
  return resolved;
}

Result<std::string> read_reference_script_file(std::string_view path_text) {
  const auto given = path_from_text(path_text);
  if (!given) return fail("Đường dẫn kịch bản không phải là tệp.");
  const std::filesystem::path& path = *given;
  const std::string extension = lower_case_extension(path);
  // Checked on the name alone, before the file system is touched.
  if (extension != "txt" && extension != "md") return fail("Chỉ nạp được kịch bản dạng tệp .txt hoặc .md.");

  std::error_code error;
  // std::filesystem::status follows symbolic links, so a link to a regular file is accepted.
  const auto status = std::filesystem::status(path, error);
  if (error) return fail(fill_message("Không đọc được thông tin tệp kịch bản: {}", {error.message()}));
  if (!std::filesystem::is_regular_file(status)) return fail("Đường dẫn kịch bản không phải là tệp.");
  const std::string size_refusal =
      fill_message("Tệp kịch bản vượt giới hạn {} KiB.", {std::to_string(kMaxScriptFileBytes / 1024)});
  const auto size = std::filesystem::file_size(path, error);
  if (error) return fail(fill_message("Không đọc được thông tin tệp kịch bản: {}", {error.message()}));
  if (size > kMaxScriptFileBytes) return fail(size_refusal);

  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(fill_message("Không đọc được tệp kịch bản: {}", {bytes.error()}));
  if (bytes->size() > kMaxScriptFileBytes) return fail(size_refusal);  // it grew since it was measured
  if (!is_valid_utf8(*bytes)) return fail("Tệp kịch bản phải được lưu bằng mã UTF-8.");

  std::string script = normalize_reference_script(*bytes);
  // A file holding only white space, controls or byte-order marks fails here instead of being
  // dropped.
  if (script.empty()) return fail("Tệp kịch bản không có nội dung.");
  const std::size_t characters = utf8_character_count(script);
  if (characters > kMaxReferenceScriptCharacters) {
    const std::string name = path.filename().string();
    // A file name that is empty or not valid UTF-8 is replaced by a generic label, so the message
    // stays valid text.
    const bool named = !name.empty() && is_valid_utf8(name);
    return fail(too_long_message(named ? std::string_view(name) : std::string_view("tệp đã chọn"), characters));
  }
  return script;
}

}  // namespace clipmora

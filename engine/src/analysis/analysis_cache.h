#pragma once

// The analysis cache: one `analysis.json` per video and speech model under
// the storage root, reused while the video file, the model, the engine stamp
// and the schema are unchanged.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/media_source.h"
#include "platform/files.h"

namespace clipmora {

// The `schemaVersion` of `analysis.json`.
inline constexpr std::uint32_t kCachedAnalysisSchemaVersion = 3;

// The cache folder of a model: `whisperModel` as given (not trimmed), each
// character other than an ASCII letter, an ASCII digit, "-", "." or "_"
// becoming one "-"; "small" when it is empty.
std::string cache_folder_name(std::string_view whisper_model);

// <root>/analysis-cache/<source id>/transcript/<cache folder name>/analysis.json
std::filesystem::path analysis_cache_file(const std::filesystem::path& root, std::string_view source_id,
                                          std::string_view whisper_model);

// 64 hexadecimal digits of SHA-256 over the path text, the size in decimal
// and the last write time in decimal nanoseconds since 1970 ("0" before).
std::string source_fingerprint(std::string_view path_text, const FileMetadata& metadata);

// The cached analysis of the file when it is valid for this source, its
// fingerprint and the (trimmed) model id; nothing when the file is missing,
// unreadable, malformed, stamped by another engine or schema, incomplete, or
// made for another path, file state or model. The language does not matter.
std::optional<RawMediaAnalysis> read_cached_analysis(const std::filesystem::path& file, const MediaSource& source,
                                                     std::string_view fingerprint, std::string_view model_id);

// Writes the analysis to the file through a temporary file of its own and a
// rename, creating the folders. Fails with "Không tạo được bộ nhớ đệm phân
// tích: {}", "Không ghi được kết quả phân tích: {}" or "Không lưu được kết
// quả phân tích: {}"; the file is then as it was.
Status write_cached_analysis(const std::filesystem::path& file, const RawMediaAnalysis& analysis);

}  // namespace clipmora

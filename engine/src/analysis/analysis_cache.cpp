/*
 * Builds the location, the fingerprint and the read and write of one cached analysis per video and
 * speech model. The fingerprint hashes the path, size and write time, so an edited or replaced
 * file no longer matches. read_cached_analysis parses the same JSON text twice, once as the
 * analysis and once as the engine stamp, and accepts it only when every stamp and identity agrees.
 * write_cached_analysis creates the folders and then hands the JSON text to an atomic replace.
 */
#include "analysis/analysis_cache.h"

#include <system_error>

#include "components/speech_models.h"
#include "core/message_format.h"
#include "core/sha256.h"
#include "core/utf8_text.h"
#include "formats/artifact_engine.h"
#include "json/json_record.h"
#include "platform/atomic_replace.h"

namespace clipmora {
namespace {

// Nanoseconds since 1970 in decimal: the seconds followed by nine digits of
// nanoseconds, which never overflows; "0" for a time before 1970.
std::string modified_nanoseconds_text(const FileMetadata& metadata) {
  // Every time before 1970 collapses to "0", so all such files share this part of the fingerprint.
  if (metadata.modified_seconds < 0) return "0";
  std::string nanoseconds = std::to_string(metadata.modified_nanoseconds);
  // At second 0 the nanoseconds stand alone without padding; for example, 5 ns gives "5".
  if (metadata.modified_seconds == 0) return nanoseconds;
  // The nanoseconds are padded to nine digits so that the seconds and the fraction join into one
  // decimal number: 12 s and 5 ns give "12" + "00000000" + "5" = "12000000005".
  return std::to_string(metadata.modified_seconds) + std::string(9 - nanoseconds.size(), '0') + nanoseconds;
}

}  // namespace

std::string cache_folder_name(std::string_view whisper_model) {
  // An empty model name maps to the "small" folder before any sanitising.
  if (whisper_model.empty()) return "small";
  return speech_model_folder_name(whisper_model);
}

std::filesystem::path analysis_cache_file(const std::filesystem::path& root, std::string_view source_id,
                                          std::string_view whisper_model) {
  return root / "analysis-cache" / std::string(source_id) / "transcript" / cache_folder_name(whisper_model) /
         "analysis.json";
}

// The path text, the size text and the time text are hashed in that order, so a change to any of
// them changes the digest.
std::string source_fingerprint(std::string_view path_text, const FileMetadata& metadata) {
  Sha256 hasher;
  hasher.update(path_text);
  hasher.update(std::to_string(metadata.size_bytes));
  hasher.update(modified_nanoseconds_text(metadata));
  return sha256_hex(hasher.finish());
}

std::optional<RawMediaAnalysis> read_cached_analysis(const std::filesystem::path& file, const MediaSource& source,
                                                     std::string_view fingerprint, std::string_view model_id) {
  // Text that cannot be read or is not valid UTF-8 counts as a cache miss, the same as a parse
  // failure.
  auto text = read_file_bytes(file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto analysis = read_json_text<RawMediaAnalysis>(*text);
  if (!analysis) return std::nullopt;
  // The same text is parsed again, this time as ArtifactEngine, to get the transcript engine
  // version it was written with.
  auto stamp = read_json_text<ArtifactEngine>(*text);
  if (!stamp) return std::nullopt;
  // model_id is compared as given; analyze_media_source passes the trimmed id and stores that same
  // id. transcript_completed keeps out results that were never finished.
  const bool valid = stamp->transcript_engine_version == transcript_engine_version &&
                     analysis->schema_version == kCachedAnalysisSchemaVersion && analysis->source_path == source.path &&
                     analysis->source_fingerprint == fingerprint && analysis->transcript_completed &&
                     analysis->model == model_id;
  if (!valid) return std::nullopt;
  return std::move(*analysis);
}

Status write_cached_analysis(const std::filesystem::path& file, const RawMediaAnalysis& analysis) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  // The error_code overload reports failure without throwing. Folders that already exist are not
  // an error.
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fill_message("Không tạo được bộ nhớ đệm phân tích: {}", {error.message()}));

  const std::string text = write_analysis_cache_json(analysis);
  return replace_file_atomically(file, text,
                                 {.create = "Không ghi được kết quả phân tích: {}",
                                  .write = "Không ghi được kết quả phân tích: {}",
                                  .rename = "Không lưu được kết quả phân tích: {}"});
}

}  // namespace clipmora

#pragma once

// Exporting the recognised speech of a project's videos into a new folder
// inside a folder the user chose: per video a JSON file with the whole
// transcript, an SRT file and an annotated text report, and one manifest.
// Opening such a folder in the file manager.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "formats/analysis_records.h"
#include "json/json_record.h"
#include "tools/tool_runner.h"

namespace clipmora {

// What an export wrote: one item per video and the totals. The items are
// also the manifest's `files`.
struct TranscriptExportItem {
  std::string source_id;
  std::string source_name;
  std::string json_path;
  std::string srt_path;
  std::string text_path;
  std::uint64_t segment_count = 0;
  std::uint64_t word_count = 0;
};
const JsonRecordFormat<TranscriptExportItem>& json_record_format(std::type_identity<TranscriptExportItem>);

struct TranscriptExportSummary {
  std::string directory;
  std::string manifest_path;
  std::vector<TranscriptExportItem> files;
  std::uint64_t source_count = 0;
  std::uint64_t segment_count = 0;
  std::uint64_t word_count = 0;
};
const JsonRecordFormat<TranscriptExportSummary>& json_record_format(std::type_identity<TranscriptExportSummary>);

// The chosen folder, trimmed of white space, as its canonical path. Fails
// with "Thư mục xuất transcript không tồn tại hoặc không phải thư mục." or
// "Không chuẩn hóa được thư mục xuất transcript: {}".
Result<std::filesystem::path> check_export_directory(std::string_view directory);

// Writes the bytes to a temporary file beside `path`, flushes them to the
// disk and renames the temporary file over `path`; after a failure `path`
// is as it was and no temporary file stays.
Status write_export_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `clipmora-transcript-<ms>` (or `-1` ... `-99` after it when taken)
// in the chosen folder and writes every video's files and the manifest
// there. Every video's transcript must be complete; nothing is created
// otherwise. A failure after the folder was made leaves what was written.
Result<TranscriptExportSummary> export_project_transcripts(const ProjectAnalysis& analysis,
                                                                 std::string_view directory);

// Starts the file manager on the checked folder without waiting for it.
Status open_transcript_directory(const ToolRunner& tools, std::string_view directory);

}  // namespace clipmora

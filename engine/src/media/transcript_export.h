#pragma once

// Exporting the recognised speech of a project's videos into a new folder
// inside a folder the user chose: per video a JSON file with the whole
// transcript, an SRT file and an annotated text report, and one manifest.
// Opening such a folder in the file manager.

#include <filesystem>
#include <string_view>

#include "formats/analysis_records.h"
#include "media/transcript_export_summary.h"
#include "rpc/engine_result.h"

namespace clipmora {

// The chosen folder, trimmed of white space, as its canonical path. Fails
// with "Thư mục xuất transcript không tồn tại hoặc không phải thư mục." or
// "Không chuẩn hóa được thư mục xuất transcript: {}".
EngineResult<std::filesystem::path> check_export_directory(std::string_view directory);

// Writes the bytes to a temporary file beside `path`, flushes them to the
// disk and renames the temporary file over `path`; after a failure `path`
// is as it was and no temporary file stays.
EngineStatus write_export_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `clipmora-transcript-<ms>` (or `-1` ... `-99` after it when taken)
// in the chosen folder and writes every video's files and the manifest
// there. Every video's transcript must be complete; nothing is created
// otherwise. A failure after the folder was made leaves what was written.
EngineResult<TranscriptExportSummary> export_project_transcripts(const ProjectAnalysis& analysis,
                                                                 std::string_view directory);

// Starts the file manager on the checked folder without waiting for it.
EngineStatus open_transcript_directory(std::string_view directory);

}  // namespace clipmora

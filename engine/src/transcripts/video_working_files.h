#pragma once

// What the engine writes into a video's working folder: its probed record
// (`thong-tin.json`), its recognised sentences (`transcript.*`), its whole
// transcript (`transcript-chi-tiet.json`) and the final sentences after the
// user's or the AI's corrections (`transcript-chot.*`, `transcript-ai.*`).

#include <filesystem>
#include <string_view>
#include <vector>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"
#include "formats/transcript_file.h"

namespace clipmora {

// One sentence per transcript segment: its id, times and text.
std::vector<TranscriptFileSentence> transcript_sentences(const Transcript& transcript);

// Creates the video's working folder and writes `thong-tin.json`,
// `transcript.json`, `.srt`, `.txt` and `transcript-chi-tiet.json` there,
// stopping at the first failure; answers the folder.
Result<std::filesystem::path> write_video_transcript_files(const EngineDirectories& directories,
                                                                 std::string_view project_id,
                                                                 const AnalyzedSource& source);

// The video's sentences, each with the `correctedText` of the first
// correction in list order that has the video's id as `sourceId` and the
// sentence's id as `segmentId` (even an empty one); times, ids, order and
// count stay.
std::vector<TranscriptFileSentence> final_sentences(const AnalyzedSource& source,
                                                    const std::vector<AiCorrectedTranscript>& corrections);

// For every video in list order, its final sentences as `transcript-chot.*`
// in its working folder; the first failure ends the call.
Status write_final_transcripts(const EngineDirectories& directories, std::string_view project_id,
                                     const std::vector<AnalyzedSource>& sources,
                                     const std::vector<AiCorrectedTranscript>& corrections);

}  // namespace clipmora

#include "transcripts/video_working_files.h"

#include "json/json_record.h"
#include "storage/video_folders.h"
#include "transcripts/sentence_files.h"

namespace clipmora {

std::vector<TranscriptFileSentence> transcript_sentences(const Transcript& transcript) {
  std::vector<TranscriptFileSentence> sentences;
  sentences.reserve(transcript.segments.size());
  for (const auto& segment : transcript.segments) {
    sentences.push_back(TranscriptFileSentence{segment.id, segment.start_ms, segment.end_ms, segment.text});
  }
  return sentences;
}

Result<std::filesystem::path> write_video_transcript_files(const EngineDirectories& directories,
                                                                 std::string_view project_id,
                                                                 const AnalyzedSource& source) {
  auto folder = ensure_video_folder(directories, project_id, source.source);
  if (!folder) return folder.failure();
  if (auto written = write_working_file(*folder / "thong-tin.json", write_pretty_json(source.source)); !written) {
    return written.failure();
  }
  const auto& transcript = source.analysis.transcript;
  if (auto written = write_sentence_files(*folder, "transcript", transcript_sentences(transcript)); !written) {
    return written.failure();
  }
  if (auto written = write_working_file(*folder / "transcript-chi-tiet.json", write_pretty_json(transcript));
      !written) {
    return written.failure();
  }
  return folder;
}

std::vector<TranscriptFileSentence> final_sentences(const AnalyzedSource& source,
                                                    const std::vector<AiCorrectedTranscript>& corrections) {
  auto sentences = transcript_sentences(source.analysis.transcript);
  for (auto& sentence : sentences) {
    for (const auto& correction : corrections) {
      if (!correction.source_id.empty() && correction.source_id == source.source.id &&
          correction.segment_id == sentence.id) {
        sentence.text = correction.corrected_text;
        break;
      }
    }
  }
  return sentences;
}

Status write_final_transcripts(const EngineDirectories& directories, std::string_view project_id,
                                     const std::vector<AnalyzedSource>& sources,
                                     const std::vector<AiCorrectedTranscript>& corrections) {
  for (const auto& source : sources) {
    auto sentences = final_sentences(source, corrections);
    auto folder = ensure_video_folder(directories, project_id, source.source);
    if (!folder) return folder.failure();
    if (auto written = write_sentence_files(*folder, "transcript-chot", sentences); !written) return written;
  }
  return {};
}

}  // namespace clipmora

/*
 * Checks a list of corrections against a project's analysis in one forward pass and returns a copy
 * of the analysis in which each segment text is replaced by the chosen correction text; the input
 * analysis is left unchanged.
 */
#include "ai/final_transcript.h"

#include <set>
#include <string>
#include <utility>

#include "core/utf8_text.h"

namespace clipmora {

Result<ProjectAnalysis> validate_final_transcript(const ProjectAnalysis& analysis,
                                                        const std::vector<AiCorrectedTranscript>& corrections,
                                                        FinalText choice) {
  std::size_t segment_count = 0;
  for (const auto& source : analysis.sources) segment_count += source.analysis.transcript.segments.size();
  // Equal counts together with the forward-only scan below mean that any out-of-order or extra
  // correction leaves some segment without a match.
  if (corrections.size() != segment_count) return fail("Bộ lời đã sửa không đủ số câu của dự án.");

  ProjectAnalysis final_analysis = analysis;
  std::set<std::pair<std::string, std::uint64_t>> met;
  std::size_t cursor = 0;
  for (auto& source : final_analysis.sources) {
    const std::string& video_id = source.source.id;
    for (auto& segment : source.analysis.transcript.segments) {
      // The cursor never moves back: with segments A, B and corrections [B, A], A is found at
      // index 1, then the search for B runs off the end and fails.
      while (cursor < corrections.size() &&
             (corrections[cursor].source_id != video_id || corrections[cursor].segment_id != segment.id)) {
        ++cursor;
      }
      if (cursor == corrections.size()) return fail("Thiếu lời đã sửa cho một câu trong dự án.");
      const auto& correction = corrections[cursor];
      // The cursor stays on a matched correction, so a segment id repeated in the analysis finds
      // the same entry again; this set catches that case.
      if (!met.emplace(video_id, segment.id).second) return fail("Bộ lời đã sửa có câu bị trùng.");
      if (correction.start_ms != segment.start_ms || correction.end_ms != segment.end_ms ||
          correction.original_text != segment.text) {
        return fail("Lời đã sửa không còn khớp bản Whisper gốc.");
      }
      if (correction.needs_review) return fail("Vẫn còn câu được đánh dấu cần bạn kiểm tra.");
      const std::string_view chosen =
          trim_white_space(choice == FinalText::corrected ? correction.corrected_text : correction.subtitle_text);
      if (chosen.empty()) return fail("Lời đã sửa hoặc phụ đề bị rỗng.");
      segment.text = std::string(chosen);
    }
  }
  return final_analysis;
}

}  // namespace clipmora

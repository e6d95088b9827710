#pragma once

// One recognised sentence after correction by the AI features. Strict (a
// member it does not declare is refused); every member is required but
// `sourceId`, which is the empty text when absent and refuses `null`. Lists of
// these records are what the engine stores and exchanges. Files hold 0.0 for a
// confidence that is not finite, so they stay readable; the value form `null`.

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct AiCorrectedTranscript {
  std::string source_id;         // the MediaSource id of the video; may be empty
  std::uint64_t segment_id = 0;  // the TranscriptSegment id of the sentence in that video
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string original_text;
  std::string corrected_text;
  std::string subtitle_text;
  bool changed = false;
  bool needs_review = false;
  double confidence = 0.0;
  std::string reason;  // may be empty

  bool operator==(const AiCorrectedTranscript&) const = default;
};
const JsonRecordFormat<AiCorrectedTranscript>& json_record_format(std::type_identity<AiCorrectedTranscript>);

}  // namespace clipmora

/*
 * Builds the single table by which AiCorrectedTranscript is read from and written to JSON, pairing
 * each camelCase member name with its field.
 */
#include "formats/corrected_transcript.h"

#include "json/json_saved_float.h"

namespace clipmora {

const JsonRecordFormat<AiCorrectedTranscript>& json_record_format(std::type_identity<AiCorrectedTranscript>) {
  // Built on the first call and shared afterwards. Only sourceId may be left out; confidence
  // passes through json_saved_float, so a non-finite value is saved as 0.0 in files and as null in
  // the value form.
  static const JsonRecordFormat<AiCorrectedTranscript> format("AiCorrectedTranscript", JsonStrictness::strict, {
      defaulted_member("sourceId", &AiCorrectedTranscript::source_id),
      required_member("segmentId", &AiCorrectedTranscript::segment_id),
      required_member("startMs", &AiCorrectedTranscript::start_ms),
      required_member("endMs", &AiCorrectedTranscript::end_ms),
      required_member("originalText", &AiCorrectedTranscript::original_text),
      required_member("correctedText", &AiCorrectedTranscript::corrected_text),
      required_member("subtitleText", &AiCorrectedTranscript::subtitle_text),
      required_member("changed", &AiCorrectedTranscript::changed),
      required_member("needsReview", &AiCorrectedTranscript::needs_review),
      required_member("confidence", &AiCorrectedTranscript::confidence, json_saved_float),
      required_member("reason", &AiCorrectedTranscript::reason),
  });
  return format;
}

}  // namespace clipmora

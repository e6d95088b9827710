/*
 * Describes words, segments and whole transcripts as nested lenient records: a transcript lists
 * segments and each segment lists words, each element read with its own type's format below. Each
 * description is built once on first call and shared.
 */
#include "formats/transcript_records.h"

#include "json/json_saved_float.h"

namespace clipmora {

const JsonRecordFormat<TranscriptWord>& json_record_format(std::type_identity<TranscriptWord>) {
  // probability is the only word member given json_saved_float; missing any of the four members
  // fails the whole word.
  static const JsonRecordFormat<TranscriptWord> format("TranscriptWord", JsonStrictness::lenient, {
      required_member("startMs", &TranscriptWord::start_ms),
      required_member("endMs", &TranscriptWord::end_ms),
      required_member("text", &TranscriptWord::text),
      required_member("probability", &TranscriptWord::probability, json_saved_float),
  });
  return format;
}

const JsonRecordFormat<TranscriptSegment>& json_record_format(std::type_identity<TranscriptSegment>) {
  // words has no default, so a segment without a words list is refused, even an empty sentence.
  static const JsonRecordFormat<TranscriptSegment> format("TranscriptSegment", JsonStrictness::lenient, {
      required_member("id", &TranscriptSegment::id, json_usize),
      required_member("startMs", &TranscriptSegment::start_ms),
      required_member("endMs", &TranscriptSegment::end_ms),
      required_member("text", &TranscriptSegment::text),
      required_member("words", &TranscriptSegment::words),
  });
  return format;
}

const JsonRecordFormat<Transcript>& json_record_format(std::type_identity<Transcript>) {
  // languageProbability takes the same float handling as a word's probability.
  static const JsonRecordFormat<Transcript> format("Transcript", JsonStrictness::lenient, {
      required_member("language", &Transcript::language),
      required_member("languageProbability", &Transcript::language_probability, json_saved_float),
      required_member("segments", &Transcript::segments),
  });
  return format;
}

}  // namespace clipmora

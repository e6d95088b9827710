/*
 * Describes the sentence file as two lenient records, so members it does not declare are skipped;
 * each format is a function-local static built once.
 */
#include "formats/transcript_file.h"

namespace clipmora {

const JsonRecordFormat<TranscriptFileSentence>& json_record_format(std::type_identity<TranscriptFileSentence>) {
  // id and text must be present while the times may be missing; only id goes through json_usize.
  static const JsonRecordFormat<TranscriptFileSentence> format("TranscriptFileSentence", JsonStrictness::lenient, {
      required_member("id", &TranscriptFileSentence::id, json_usize),
      defaulted_member("startMs", &TranscriptFileSentence::start_ms),
      defaulted_member("endMs", &TranscriptFileSentence::end_ms),
      required_member("text", &TranscriptFileSentence::text),
  });
  return format;
}

const JsonRecordFormat<TranscriptFile>& json_record_format(std::type_identity<TranscriptFile>) {
  static const JsonRecordFormat<TranscriptFile> format("TranscriptFile", JsonStrictness::lenient, {
      required_member("sentences", &TranscriptFile::sentences),
  });
  return format;
}

}  // namespace clipmora

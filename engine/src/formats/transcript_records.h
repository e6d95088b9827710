#pragma once

// Recognised speech: a transcript is a list of sentences, each with its words
// and millisecond times from the start of the video. All three records are
// lenient (undeclared members are skipped) and every member is required.
// Files hold 0.0 for a probability that is not finite, so they stay readable;
// the value form holds `null` there.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

struct TranscriptWord {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  double probability = 0.0;

  bool operator==(const TranscriptWord&) const = default;
};
const JsonRecordFormat<TranscriptWord>& json_record_format(std::type_identity<TranscriptWord>);

struct TranscriptSegment {
  std::uint64_t id = 0;  // sentence number within its transcript, from 0
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  std::vector<TranscriptWord> words;

  bool operator==(const TranscriptSegment&) const = default;
};
const JsonRecordFormat<TranscriptSegment>& json_record_format(std::type_identity<TranscriptSegment>);

struct Transcript {
  std::string language;  // such as "vi"
  double language_probability = 0.0;
  std::vector<TranscriptSegment> segments;  // in time order

  bool operator==(const Transcript&) const = default;
};
const JsonRecordFormat<Transcript>& json_record_format(std::type_identity<Transcript>);

}  // namespace clipmora

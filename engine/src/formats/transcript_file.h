#pragma once

// The sentence file (`transcript.json` of a video's working folder, and the
// file the AI correction exchanges with a provider): an object whose
// `sentences` member lists the recognised sentences. Both records are lenient.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

struct TranscriptFileSentence {
  std::uint64_t id = 0;        // the transcript segment's id
  std::uint64_t start_ms = 0;  // 0 when absent; `null` is refused
  std::uint64_t end_ms = 0;    // 0 when absent; `null` is refused
  std::string text;

  bool operator==(const TranscriptFileSentence&) const = default;
};
const JsonRecordFormat<TranscriptFileSentence>& json_record_format(std::type_identity<TranscriptFileSentence>);

struct TranscriptFile {
  std::vector<TranscriptFileSentence> sentences;

  bool operator==(const TranscriptFile&) const = default;
};
const JsonRecordFormat<TranscriptFile>& json_record_format(std::type_identity<TranscriptFile>);

}  // namespace clipmora

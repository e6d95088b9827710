#pragma once

// Recognised speech: a transcript is a list of sentences, each with its words
// and millisecond times from the start of the video.

#include <cstdint>
#include <string>
#include <vector>

namespace clipmora {

struct TranscriptWord {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  double probability = 0.0;

  bool operator==(const TranscriptWord&) const = default;
};

struct TranscriptSegment {
  std::uint64_t id = 0;  // sentence number within its transcript, from 0
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  std::vector<TranscriptWord> words;

  bool operator==(const TranscriptSegment&) const = default;
};

struct Transcript {
  std::string language;  // such as "vi"
  double language_probability = 0.0;
  std::vector<TranscriptSegment> segments;  // in time order

  bool operator==(const Transcript&) const = default;
};

}  // namespace clipmora

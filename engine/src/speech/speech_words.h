#pragma once

// Words of one decoded whisper.cpp segment: its tokens joined into words with
// millisecond times that follow each other without gaps.

#include <string>
#include <vector>

#include "formats/transcript_records.h"

namespace clipmora {

struct DecodedToken {
  std::string bytes;  // raw text bytes, not necessarily valid UTF-8
  bool has_time = false;
  float time = 0.0f;  // seconds from the chunk's start
  float probability = 0.0f;
};

struct DecodedSegment {
  std::vector<DecodedToken> tokens;
  float end = 0.0f;  // seconds from the beginning of the audio
};

// The kept words of the segment, in order. A token whose text begins with a
// space starts a word; a word takes the time of its first timed token and
// ends where the next kept word starts (the last one at the segment end).
// `chunk_start` is the start of the segment's chunk in seconds.
std::vector<TranscriptWord> build_segment_words(const DecodedSegment& segment, float chunk_start);

}  // namespace clipmora

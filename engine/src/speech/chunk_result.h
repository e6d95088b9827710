#pragma once

// What one decode of a chunk gave.

#include <string>
#include <vector>

#include "speech/speech_words.h"

namespace clipmora {

struct ChunkResult {
  std::string text;  // the segment texts joined without separator, trimmed of white space
  std::vector<DecodedSegment> segments;
  float start = 0.0f;  // the chunk's start, seconds
};

}  // namespace clipmora

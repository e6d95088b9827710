#pragma once

// Planning the chunks that whisper.cpp decodes: stretches of detected speech
// cut and merged into chunks of at most 29 seconds, cut at the quietest moments.

#include <vector>

#include "speech/speech_frames.h"

namespace clipmora {

// A stretch of audio, seconds from the beginning of the recording.
struct SpeechSpan {
  float start = 0.0f;
  float end = 0.0f;

  bool operator==(const SpeechSpan&) const = default;
};

// The longest chunk, in seconds, before touching boundaries are moved.
inline constexpr float kMaxChunkSeconds = 29.0f;

// The detector spans (in time order) as chunks in time order: spans longer
// than 29 s are cut at the quietest smoothed frame 12 to 29 s after each
// piece's start, pieces are merged while a chunk stays within 29 s (silences
// between spans included), and boundaries where two chunks touch move by up
// to 0.3 s to the quietest raw frame.
std::vector<SpeechSpan> plan_speech_chunks(const std::vector<SpeechSpan>& detector_spans,
                                           const SpeechProbabilities& probabilities);

}  // namespace clipmora

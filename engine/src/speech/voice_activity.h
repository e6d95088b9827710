#pragma once

// Voice-activity detection with whisper.cpp's Silero detector: the speech
// probability of every detector frame and the stretches of speech.

#include <filesystem>
#include <span>
#include <vector>

#include "core/result.h"
#include "speech/speech_chunks.h"
#include "speech/speech_frames.h"

namespace clipmora {

struct VoiceActivity {
  SpeechProbabilities probabilities;
  std::vector<SpeechSpan> spans;  // in time order, seconds
};

// Loads the detector from `detector_file` (anew on every call), runs it over
// the 16 kHz mono samples with `thread_count` threads and frees it again.
Result<VoiceActivity> detect_voice_activity(std::span<const float> samples,
                                                  const std::filesystem::path& detector_file, int thread_count);

}  // namespace clipmora

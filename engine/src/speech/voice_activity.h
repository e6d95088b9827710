#pragma once

// Voice-activity detection with whisper.cpp's Silero detector: the speech
// probability of every detector frame and the stretches of speech.

#include <atomic>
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
// the 16 kHz mono samples on the calling thread and frees it again. The
// detector goes through the audio a few seconds at a time and stops with
// "Đã hủy tách lời." once `cancel_flag` is set; the pieces carry its state
// from one to the next, so the result is that of one run over all samples.
Result<VoiceActivity> detect_voice_activity(std::span<const float> samples,
                                                  const std::filesystem::path& detector_file,
                                                  const std::atomic<bool>& cancel_flag);

}  // namespace clipmora

#pragma once

// The stretches of speech in the voice-activity detector's probabilities, as
// whisper.cpp 1.9.1's whisper_vad_segments_from_probs finds them with the
// engine's settings: speech from a frame of probability 0.5 or more until
// 450 ms below 0.35, stretches less than 200 ms apart merged, those of 250
// ms or less dropped, each padded by 200 ms (half the gap where two are
// closer than 400 ms), ends counted in centiseconds. whisper.cpp reads the
// probabilities only from its detector's last run, which covers just the last
// piece of audio when the detector runs piece by piece, so the engine finds
// the stretches over all of them itself.

#include <vector>

#include "speech/speech_chunks.h"

namespace clipmora {

// The stretches, in time order and in seconds, for probabilities of
// consecutive windows of `window_samples` samples at 16 kHz.
std::vector<SpeechSpan> find_speech_spans(const std::vector<float>& probabilities, int window_samples);

}  // namespace clipmora

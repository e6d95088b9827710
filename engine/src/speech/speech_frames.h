#pragma once

// The voice-activity detector's frames: its speech probability per frame, and
// the conversions between seconds, frame indexes and milliseconds that the
// speech computations share. All of them work in 32-bit floats.

#include <cstdint>
#include <vector>

namespace clipmora {

// Samples per second of the mono audio that speech recognition reads.
inline constexpr float kSpeechSampleRate = 16000.0f;

struct SpeechProbabilities {
  std::vector<float> values;    // one per detector frame, in time order
  float frame_duration = 1.0f;  // seconds: (sample count / 16000) / number of frames, 0 frames counting as 1
};

// Saturating conversion of a float to an unsigned 64-bit integer (negative and NaN give 0).
std::uint64_t saturating_u64(float value);

// floor(time / frame duration), saturating.
std::uint64_t frame_index(float seconds, float frame_duration);

// round(time * 1000), halves away from zero, saturating.
std::uint64_t seconds_to_ms(float seconds);

// Mean of the probabilities of frames i-3 .. i+3 that exist; 1.0 when there are none.
float smoothed_probability(const SpeechProbabilities& probabilities, std::uint64_t frame);

// The frame of [lo, hi) with the lowest raw probability, or the lowest smoothed
// probability; values compare in IEEE total order and the first frame wins ties.
// Expects lo < hi <= number of frames.
std::uint64_t quietest_raw_frame(const SpeechProbabilities& probabilities, std::uint64_t lo, std::uint64_t hi);
std::uint64_t quietest_smoothed_frame(const SpeechProbabilities& probabilities, std::uint64_t lo, std::uint64_t hi);

// The middle of a frame in seconds: (frame + 0.5) * frame duration.
float frame_middle(std::uint64_t frame, float frame_duration);

}  // namespace clipmora

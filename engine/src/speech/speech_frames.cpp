/*
 * Helpers that the speech code shares: saturating conversions from seconds to frame indexes and
 * milliseconds, a seven-frame moving average of detector probabilities, and a search for the
 * quietest frame in a range.
 */
#include "speech/speech_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace clipmora {
namespace {

// A key whose signed order is the IEEE total order of the float.
std::int32_t total_order_key(float value) {
  auto bits = std::bit_cast<std::int32_t>(value);
  // For a negative float, bits >> 31 is all ones, so every bit but the sign flips and larger
  // magnitudes sort lower; for example -0.0f becomes -1 and sorts just below +0.0f, which stays 0.
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

template <class Probability>
std::uint64_t lowest_frame(std::uint64_t lo, std::uint64_t hi, Probability probability) {
  std::uint64_t best = lo;
  std::int32_t best_key = total_order_key(probability(lo));
  for (std::uint64_t frame = lo + 1; frame < hi; ++frame) {
    const std::int32_t key = total_order_key(probability(frame));
    if (key < best_key) {
      best = frame;
      best_key = key;
    }
  }
  return best;
}

}  // namespace

std::uint64_t saturating_u64(float value) {
  if (!(value > 0.0f)) return 0;
  // 2^64 is exactly representable as a float; everything from it up saturates.
  if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::uint64_t frame_index(float seconds, float frame_duration) {
  // Example: 12.5 s at 0.032 s per frame is 390.625, so frame 390.
  return saturating_u64(std::floor(seconds / frame_duration));
}

std::uint64_t seconds_to_ms(float seconds) { return saturating_u64(std::round(seconds * 1000.0f)); }

float smoothed_probability(const SpeechProbabilities& probabilities, std::uint64_t frame) {
  const auto& values = probabilities.values;
  if (values.empty()) return 1.0f;
  const std::uint64_t first = frame >= 3 ? frame - 3 : 0;
  const std::uint64_t last = std::min<std::uint64_t>(frame + 3, values.size() - 1);
  // A frame more than three past the end has no neighbours, and 1.0 ranks it as full speech.
  if (first > last) return 1.0f;
  float sum = 0.0f;
  for (std::uint64_t i = first; i <= last; ++i) sum += values[i];
  return sum / static_cast<float>(last - first + 1);
}

std::uint64_t quietest_raw_frame(const SpeechProbabilities& probabilities, std::uint64_t lo, std::uint64_t hi) {
  return lowest_frame(lo, hi, [&](std::uint64_t frame) { return probabilities.values[frame]; });
}

std::uint64_t quietest_smoothed_frame(const SpeechProbabilities& probabilities, std::uint64_t lo, std::uint64_t hi) {
  return lowest_frame(lo, hi, [&](std::uint64_t frame) { return smoothed_probability(probabilities, frame); });
}

float frame_middle(std::uint64_t frame, float frame_duration) {
  // Example: frame 390 at 0.032 s per frame is 12.496 s.
  return (static_cast<float>(frame) + 0.5f) * frame_duration;
}

}  // namespace clipmora

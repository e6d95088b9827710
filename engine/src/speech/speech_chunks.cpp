/*
 * Turns detector spans into decoding chunks in three passes that must run in this order: long
 * spans are cut into pieces of at most 29 s at the quietest smoothed frame, pieces are merged
 * greedily while a chunk stays within 29 s, and boundaries where chunks still touch are nudged to
 * the quietest raw frame nearby.
 */
#include "speech/speech_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace clipmora {
namespace {

constexpr float kEarliestCutSeconds = 12.0f;
constexpr float kTouchingSeconds = 0.05f;
constexpr float kBoundaryMoveSeconds = 0.3f;

// Pieces of at most 29 s, each long span cut at its quietest moment.
std::vector<SpeechSpan> cut_long_spans(const std::vector<SpeechSpan>& spans, const SpeechProbabilities& probabilities) {
  const float f = probabilities.frame_duration;
  const std::uint64_t n = probabilities.values.size();
  std::vector<SpeechSpan> pieces;
  for (SpeechSpan span : spans) {
    float s = span.start;
    const float e = span.end;
    while (e - s > kMaxChunkSeconds) {
      const std::uint64_t lo = frame_index(std::max(s + kEarliestCutSeconds, 0.0f), f);
      const std::uint64_t hi = std::min(n, frame_index(std::max(s + kMaxChunkSeconds, 0.0f), f));
      float cut = s + kMaxChunkSeconds;
      // When no frame lies in [lo, hi), as when the probabilities end before this point, the piece
      // is cut at exactly s + 29 s.
      if (lo < hi) {
        cut = frame_middle(quietest_smoothed_frame(probabilities, lo, hi), f);
        // The negated test also catches NaN, and falling back to s + 29 keeps the loop moving
        // forward.
        if (!(cut > s)) cut = s + kMaxChunkSeconds;
      }
      pieces.push_back({s, cut});
      s = cut;
    }
    pieces.push_back({s, e});
  }
  return pieces;
}

std::vector<SpeechSpan> merge_pieces(const std::vector<SpeechSpan>& pieces) {
  std::vector<SpeechSpan> chunks;
  for (const SpeechSpan& piece : pieces) {
    // Example: chunk 0 to 10 s and piece 15 to 28 s merge into 0 to 28 s, the 5 s silence
    // included; a next piece of 30 to 35 s would make 35 s, so it starts a new chunk.
    if (!chunks.empty() && piece.end - chunks.back().start <= kMaxChunkSeconds) {
      chunks.back().end = piece.end;
    } else {
      chunks.push_back(piece);
    }
  }
  return chunks;
}

void move_touching_boundaries(std::vector<SpeechSpan>& chunks, const SpeechProbabilities& probabilities) {
  const float f = probabilities.frame_duration;
  const std::uint64_t n = probabilities.values.size();
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    SpeechSpan& previous = chunks[i - 1];
    SpeechSpan& chunk = chunks[i];
    // Only boundaries within 0.05 s of each other, such as those left by cuts, are moved; the
    // negated test also skips NaN times.
    if (!(std::fabs(chunk.start - previous.end) <= kTouchingSeconds)) continue;
    const std::uint64_t lo = frame_index(std::max(chunk.start - kBoundaryMoveSeconds, 0.0f), f);
    const std::uint64_t hi = std::min(n, frame_index(chunk.start + kBoundaryMoveSeconds, f));
    if (lo >= hi) continue;
    const float t = frame_middle(quietest_raw_frame(probabilities, lo, hi), f);
    // The new boundary must lie strictly inside both chunks, so neither becomes empty or reversed;
    // a moved boundary can stretch a chunk past 29 s by up to 0.3 s.
    if (previous.start < t && t < chunk.end) {
      previous.end = t;
      chunk.start = t;
    }
  }
}

}  // namespace

std::vector<SpeechSpan> plan_speech_chunks(const std::vector<SpeechSpan>& detector_spans,
                                           const SpeechProbabilities& probabilities) {
  std::vector<SpeechSpan> chunks = merge_pieces(cut_long_spans(detector_spans, probabilities));
  move_touching_boundaries(chunks, probabilities);
  return chunks;
}

}  // namespace clipmora

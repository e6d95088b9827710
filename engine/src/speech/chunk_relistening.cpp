/*
 * Decodes a span once and, when the text is thin for the speech detected in it, splits the span
 * and decodes the halves through the same callback. The cut is the quietest smoothed frame in the
 * span's middle half. The depth argument limits a planned chunk to at most four pieces. Any
 * failing decode ends the whole chunk at once.
 */
#include "speech/chunk_relistening.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

constexpr int kMaxSplitDepth = 1;
constexpr float kMinRelistenSeconds = 8.0f;
constexpr float kMinCharsPerSpeechSecond = 3.0f;
constexpr float kSpeechThreshold = 0.5f;
constexpr std::uint8_t kRelistenPercent = 8;

// Seconds of detected speech between `s` and `e`: frames at or above the threshold.
float detected_speech_seconds(const SpeechProbabilities& probabilities, float s, float e) {
  const float f = probabilities.frame_duration;
  const std::uint64_t n = probabilities.values.size();
  const std::uint64_t hi = std::min(n, frame_index(e, f));
  // lo is clamped to hi, so a span that starts past the probability data counts no frames and
  // gives 0 seconds.
  const std::uint64_t lo = std::min(frame_index(std::max(s, 0.0f), f), hi);
  const auto speech_frames = std::count_if(probabilities.values.begin() + static_cast<std::ptrdiff_t>(lo),
                                           probabilities.values.begin() + static_cast<std::ptrdiff_t>(hi),
                                           [](float p) { return p >= kSpeechThreshold; });
  return static_cast<float>(speech_frames) * f;
}

std::size_t visible_chars(const std::vector<ChunkResult>& results) {
  std::vector<std::string_view> texts;
  for (const ChunkResult& result : results) texts.push_back(result.text);
  return count_non_space_chars(texts);
}

}  // namespace

Result<std::vector<ChunkResult>> recognize_chunk(const ChunkDecodeFunction& decode,
                                                       const SpeechProbabilities& probabilities, SpeechSpan span,
                                                       int depth, const SpeechProgressHook& progress) {
  const float s = span.start;
  const float e = span.end;
  Result<ChunkResult> first = decode(s, e);
  if (!first) return first.failure();
  const std::size_t chars = count_non_space_chars({first->text});

  // Example: 10 seconds of detected speech asks for at least 30 visible characters, so a text with
  // 20 marks the chunk thin.
  const bool thin = static_cast<float>(chars) < detected_speech_seconds(probabilities, s, e) * kMinCharsPerSpeechSecond;
  // Depths 0 and 1 may split and depth 2 never does; the negated comparison also stops on a NaN
  // length.
  if (depth > kMaxSplitDepth || !thin || !(e - s >= kMinRelistenSeconds)) {
    return std::vector<ChunkResult>{std::move(first).value()};
  }

  const float f = probabilities.frame_duration;
  const float middle = (s + e) * 0.5f;
  const float quarter = (e - s) * 0.25f;
  // The search covers the middle half: a span of 10–30 s has middle 20 and quarter 5, so frames
  // from 15 to 25 s are searched.
  const std::uint64_t lo = frame_index(std::max(middle - quarter, 0.0f), f);
  const std::uint64_t hi =
      std::min<std::uint64_t>(probabilities.values.size(), frame_index(std::max(middle + quarter, 0.0f), f));
  if (lo >= hi) return std::vector<ChunkResult>{std::move(first).value()};

  const float cut = frame_middle(quietest_smoothed_frame(probabilities, lo, hi), f);
  progress(kRelistenPercent, fill_message("Khối {}–{} giây nhận diện thiếu; đang chia nhỏ để nghe lại…",
                                          {seconds_text(s), seconds_text(e)}));
  // Left is decoded before right, so the results stay in time order.
  auto left = recognize_chunk(decode, probabilities, {s, cut}, depth + 1, progress);
  if (!left) return left.failure();
  auto right = recognize_chunk(decode, probabilities, {cut, e}, depth + 1, progress);
  if (!right) return right.failure();

  std::vector<ChunkResult> halves = std::move(left).value();
  for (ChunkResult& result : right.value()) halves.push_back(std::move(result));
  // The halves must hold strictly more visible characters, so a tie keeps the first attempt.
  if (visible_chars(halves) > chars) return halves;
  return std::vector<ChunkResult>{std::move(first).value()};
}

}  // namespace clipmora

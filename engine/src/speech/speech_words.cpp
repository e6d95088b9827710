/*
 * Builds the words of one decoded segment. join_tokens groups tokens into drafts wherever a token
 * begins with a space. build_segment_words decodes each draft, trims it and skips the empty ones.
 * It clamps each start in milliseconds between the previous word's start and the segment end, then
 * closes the previous word at that start. A word's confidence is the mean of its tokens'
 * probabilities, rounded to four decimals.
 */
#include "speech/speech_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/utf8_text.h"
#include "speech/speech_frames.h"

namespace clipmora {
namespace {

struct WordDraft {
  std::string bytes;
  bool has_time = false;
  float time = 0.0f;
  std::vector<float> probabilities;
};

std::vector<WordDraft> join_tokens(const std::vector<DecodedToken>& tokens) {
  std::vector<WordDraft> drafts;
  for (const DecodedToken& token : tokens) {
    // The first token always opens a word, even without a leading space. A token with empty bytes
    // joins the current word.
    if (drafts.empty() || (!token.bytes.empty() && token.bytes.front() == ' ')) drafts.emplace_back();
    WordDraft& word = drafts.back();
    word.bytes += token.bytes;
    if (!word.has_time && token.has_time) {
      word.has_time = true;
      word.time = token.time;
    }
    word.probabilities.push_back(token.probability);
  }
  return drafts;
}

double rounded_mean(const std::vector<float>& probabilities) {
  float sum = 0.0f;
  for (float p : probabilities) sum += p;
  // For no tokens the mean is 0 / 1 = 0. Rounding to four decimals turns 0.87654 into 0.8765.
  const float count = probabilities.empty() ? 1.0f : static_cast<float>(probabilities.size());
  const float mean = sum / count;
  return std::round(static_cast<double>(mean) * 10000.0) / 10000.0;
}

}  // namespace

std::vector<TranscriptWord> build_segment_words(const DecodedSegment& segment, float chunk_start) {
  const float s = chunk_start;
  // A segment end before the chunk start is raised to it: an end of 2.0 with s = 5.0 gives max(-3,
  // 0) + 5 = 5.0, that is 5000 ms.
  const std::uint64_t segment_end = seconds_to_ms(std::max(segment.end - s, 0.0f) + s);
  const std::uint64_t first_lower = seconds_to_ms(s);

  std::vector<TranscriptWord> words;
  for (const WordDraft& draft : join_tokens(segment.tokens)) {
    std::string text(trim_white_space(decode_utf8_lossy(draft.bytes)));
    if (text.empty()) continue;
    // Bounding each start by the previous word's start keeps the starts non-decreasing.
    const std::uint64_t lower = words.empty() ? first_lower : words.back().start_ms;
    std::uint64_t start = lower;
    // An untimed word starts at the bound. A timed one is clamped, so a time of 1.2 with s = 5
    // gives 6200 ms if that lies between the bound and the segment end.
    if (draft.has_time) start = std::min(std::max(seconds_to_ms(draft.time + s), lower), segment_end);
    // The previous word ends where this one starts, but never before its own start.
    if (!words.empty()) words.back().end_ms = std::max(words.back().start_ms, start);
    words.push_back({start, segment_end, std::move(text), rounded_mean(draft.probabilities)});
  }
  return words;
}

}  // namespace clipmora

/*
 * Tests the frame helpers and plan_speech_chunks, which turns detected speech spans into decode
 * chunks. Nearby spans merge while a chunk stays within 29 s, and long spans are cut at the
 * quietest smoothed frame once 12 s are in. Touching boundaries move to the quietest raw frame
 * near them. Probabilities are per-frame values plus a frame duration in seconds, built here by
 * flat and add_valley.
 */
#include "speech/speech_chunks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace clipmora {
namespace {

using ::testing::ElementsAre;

// Probabilities of `count` frames of `frame_duration` seconds, all `level`.
SpeechProbabilities flat(std::size_t count, float frame_duration, float level) {
  return SpeechProbabilities{std::vector<float>(count, level), frame_duration};
}

// A V-shaped quiet valley whose lowest frame is `frame`.
void add_valley(SpeechProbabilities& probabilities, std::size_t frame) {
  for (std::size_t i = 0; i < probabilities.values.size(); ++i) {
    // The slope is 0.05 per frame away from `frame`, and std::min keeps any lower value already
    // there, so the valley bottoms at 0 on that frame.
    const auto distance = static_cast<float>(i > frame ? i - frame : frame - i);
    probabilities.values[i] = std::min(probabilities.values[i], distance * 0.05f);
  }
}

TEST(SpeechFrames, ConvertSecondsWithSaturation) {
  // Seconds are divided by the frame duration and floored, so 1.24 / 0.25 = 4.96 gives 4.
  // Negatives and NaN saturate to 0 and overflow to the uint64 maximum, while milliseconds round
  // to nearest.
  EXPECT_EQ(frame_index(1.0f, 0.25f), 4u);
  EXPECT_EQ(frame_index(1.24f, 0.25f), 4u);
  EXPECT_EQ(frame_index(-3.0f, 0.25f), 0u);
  EXPECT_EQ(frame_index(std::nanf(""), 0.25f), 0u);
  EXPECT_EQ(frame_index(1e30f, 0.25f), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(seconds_to_ms(1.2344f), 1234u);
  EXPECT_EQ(seconds_to_ms(1.2346f), 1235u);
  EXPECT_EQ(seconds_to_ms(0.0f), 0u);
  EXPECT_EQ(seconds_to_ms(-0.4f), 0u);
  EXPECT_EQ(seconds_to_ms(std::numeric_limits<float>::infinity()), std::numeric_limits<std::uint64_t>::max());
}

TEST(SpeechFrames, SmoothsOverUpToSevenFrames) {
  const SpeechProbabilities probabilities{{0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.5f};
  // The window is three frames on each side, clipped at the ends. An empty probability set reads
  // as full speech, 1.0.
  EXPECT_FLOAT_EQ(smoothed_probability(probabilities, 0), 3.0f / 4.0f);  // frames 0..3
  EXPECT_FLOAT_EQ(smoothed_probability(probabilities, 4), 3.0f / 7.0f);  // frames 1..7
  EXPECT_FLOAT_EQ(smoothed_probability(probabilities, 8), 0.0f);         // frames 5..8
  EXPECT_FLOAT_EQ(smoothed_probability(SpeechProbabilities{}, 0), 1.0f);
}

TEST(SpeechFrames, QuietestFrameUsesTotalOrderAndFirstOnTies) {
  const SpeechProbabilities probabilities{{0.5f, 0.0f, -0.0f, 0.0f, -0.0f}, 0.5f};
  // In IEEE total order -0.0 lies below 0.0, so frame 2 beats frame 1. With end 2, which is
  // exclusive, only frames 0 and 1 count. The NaN at frame 0 is not chosen, and frame 1 wins the
  // 0.7 tie.
  EXPECT_EQ(quietest_raw_frame(probabilities, 0, 5), 2u);
  EXPECT_EQ(quietest_raw_frame(probabilities, 0, 2), 1u);
  const SpeechProbabilities with_nan{{std::nanf(""), 0.7f, 0.7f}, 0.5f};
  EXPECT_EQ(quietest_raw_frame(with_nan, 0, 3), 1u);
}

TEST(SpeechChunks, CutsLongSpansAtTheQuietestMomentAfterTwelveSeconds) {
  SpeechProbabilities probabilities = flat(140, 0.5f, 0.9f);  // 70 s
  // Frame 40 starts at 20.0 s, and cuts fall on frame centres: 20.0 + 0.25 = 20.25 s.
  add_valley(probabilities, 40);                              // 20.25 s
  add_valley(probabilities, 90);                              // 45.25 s
  const auto chunks = plan_speech_chunks({{0.0f, 70.0f}}, probabilities);
  EXPECT_THAT(chunks, ElementsAre(SpeechSpan{0.0f, 20.25f}, SpeechSpan{20.25f, 45.25f}, SpeechSpan{45.25f, 70.0f}));
}

TEST(SpeechChunks, CutsAtTwentyNineSecondsWithoutProbabilities) {
  const auto chunks = plan_speech_chunks({{1.0f, 61.0f}}, SpeechProbabilities{});
  // With no probabilities, cuts fall every 29 s, 1 → 30 → 59, leaving 59..61.
  EXPECT_THAT(chunks, ElementsAre(SpeechSpan{1.0f, 30.0f}, SpeechSpan{30.0f, 59.0f}, SpeechSpan{59.0f, 61.0f}));
}

TEST(SpeechChunks, MergesSpansWhileAChunkStaysWithinTwentyNineSeconds) {
  const SpeechProbabilities probabilities = flat(120, 0.5f, 0.9f);
  EXPECT_THAT(plan_speech_chunks({{1.0f, 11.0f}, {16.0f, 26.0f}}, probabilities), ElementsAre(SpeechSpan{1.0f, 26.0f}));
  // 0..20 plus 21..35 would span 35 s, so a new chunk starts at 21. Adding 36..50 gives 21..50,
  // exactly 29 s, which still merges.
  EXPECT_THAT(plan_speech_chunks({{0.0f, 10.0f}, {10.5f, 20.0f}, {21.0f, 35.0f}, {36.0f, 50.0f}}, probabilities),
              ElementsAre(SpeechSpan{0.0f, 20.0f}, SpeechSpan{21.0f, 50.0f}));
  EXPECT_THAT(plan_speech_chunks({{0.0f, 10.0f}, {12.0f, 29.0f}}, probabilities), ElementsAre(SpeechSpan{0.0f, 29.0f}));
  EXPECT_TRUE(plan_speech_chunks({}, probabilities).empty());
}

TEST(SpeechChunks, MovesTouchingBoundariesToTheQuietestRawFrame) {
  SpeechProbabilities probabilities = flat(120, 0.25f, 0.9f);  // 30 s
  probabilities.values[79] = 0.1f;                             // 19.75..20 s
  probabilities.values[82] = 0.0f;                             // 20.5 s: more than 0.3 s away
  // The 0.02 s gap counts as touching, and 0..30 exceeds 29 s, so the spans stay apart. Frame 79's
  // centre at 19.875 s becomes the shared boundary, while frame 82, though lower, lies too far
  // away.
  const auto chunks = plan_speech_chunks({{0.0f, 20.0f}, {20.02f, 30.0f}}, probabilities);
  EXPECT_THAT(chunks, ElementsAre(SpeechSpan{0.0f, 19.875f}, SpeechSpan{19.875f, 30.0f}));
}

TEST(SpeechChunks, KeepsBoundariesThatDoNotTouch) {
  SpeechProbabilities probabilities = flat(120, 0.25f, 0.9f);
  probabilities.values[79] = 0.1f;
  const auto chunks = plan_speech_chunks({{0.0f, 20.0f}, {20.1f, 30.0f}}, probabilities);
  EXPECT_THAT(chunks, ElementsAre(SpeechSpan{0.0f, 20.0f}, SpeechSpan{20.1f, 30.0f}));
}

TEST(SpeechChunks, EveryPieceOfALongSpanFitsTheWindow) {
  SpeechProbabilities probabilities = flat(3125, 0.032f, 0.9f);  // 100 s of frames
  for (std::size_t i = 0; i < probabilities.values.size(); ++i) {
    probabilities.values[i] = 0.5f + 0.4f * std::sin(static_cast<float>(i) * 0.37f);
  }
  const auto chunks = plan_speech_chunks({{0.5f, 99.5f}}, probabilities);
  // Every non-final piece is held to at least 12 s and every piece to at most 29 s, each with 0.6
  // s slack, and neighbours must share an exact boundary.
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_FLOAT_EQ(chunks.front().start, 0.5f);
  EXPECT_FLOAT_EQ(chunks.back().end, 99.5f);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_LE(chunks[i].end - chunks[i].start, 29.0f + 0.6f) << i;
    if (i + 1 < chunks.size()) {
      EXPECT_EQ(chunks[i].end, chunks[i + 1].start) << i;
      EXPECT_GE(chunks[i].end - chunks[i].start, 12.0f - 0.6f) << i;
    }
  }
}

}  // namespace
}  // namespace clipmora

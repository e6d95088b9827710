/*
 * Tests recognize_chunk, which decodes a chunk once and, when its text is thin for the speech the
 * probabilities show, cuts it at its quietest frame and decodes both halves. The halves are kept
 * only if they bring strictly more visible text. A ScriptedDecoder stands in for whisper: its
 * function() returns scripted text per span and records every call, so each test checks both the
 * results and the exact spans decoded. The progress callback fires once per split.
 */
#include "speech/chunk_relistening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace clipmora {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

struct Progress {
  int percent;
  std::string message;
};

// A scripted decoder: the text of a decode comes from `text_for(start, end)`;
// it records every decode it is asked for.
class ScriptedDecoder {
 public:
  explicit ScriptedDecoder(std::function<std::string(float, float)> text_for) : text_for_(std::move(text_for)) {}

  ChunkDecodeFunction function() {
    // The lambda captures this, so the decoder must outlive the returned function. Each call is
    // recorded before any failure, so calls.size() counts the failing call too.
    return [this](float start, float end) -> Result<ChunkResult> {
      calls.emplace_back(start, end);
      if (fail_from_call != 0 && calls.size() >= fail_from_call) return fail("giải mã hỏng");
      return ChunkResult{text_for_(start, end), {}, start};
    };
  }

  std::vector<std::pair<float, float>> calls;
  // Zero never fails; otherwise the call with this 1-based number and every later one fail.
  std::size_t fail_from_call = 0;

 private:
  std::function<std::string(float, float)> text_for_;
};

// 12 s of frames of 0.5 s: 10 s of detected speech, its four quiet frames at 6..8 s.
SpeechProbabilities ten_seconds_of_speech_in_twelve() {
  SpeechProbabilities probabilities{std::vector<float>(24, 1.0f), 0.5f};
  for (std::size_t frame = 12; frame < 16; ++frame) probabilities.values[frame] = 0.0f;
  return probabilities;
}

std::vector<std::string> texts_of(const std::vector<ChunkResult>& results) {
  std::vector<std::string> texts;
  for (const auto& result : results) texts.push_back(result.text);
  return texts;
}

TEST(ChunkRelistening, ThinChunkIsSplitAtItsQuietestMomentAndHeardAgain) {
  ScriptedDecoder decoder(
      [](float start, float end) { return end - start >= 12.0f ? std::string(20, 'x') : std::string(15, 'y'); });
  std::vector<Progress> progress;
  // The whole chunk gives 20 characters for 10 s of speech, 2 per second, which counts as thin.
  // Each half gives 15, 30 together, so the halves replace it.
  auto results = recognize_chunk(decoder.function(), ten_seconds_of_speech_in_twelve(), {0.0f, 12.0f}, 0,
                                 [&](std::uint8_t percent, const std::string& message) {
                                   progress.push_back({percent, message});
                                 });
  ASSERT_TRUE(results.ok()) << results.error();
  // Frames 12 to 15 tie for the lowest smoothed probability: the first wins, cut at 6.25 s.
  EXPECT_THAT(decoder.calls, ElementsAre(Pair(0.0f, 12.0f), Pair(0.0f, 6.25f), Pair(6.25f, 12.0f)));
  EXPECT_THAT(texts_of(*results), ElementsAre(std::string(15, 'y'), std::string(15, 'y')));
  // The second result starts at the cut, not at the chunk's start.
  EXPECT_EQ(results->at(1).start, 6.25f);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].percent, 8);
  EXPECT_EQ(progress[0].message, "Khối 0.0–12.0 giây nhận diện thiếu; đang chia nhỏ để nghe lại…");
}

TEST(ChunkRelistening, EnoughTextIsKept) {
  // 30 visible characters for 10 s of speech is 3 per second: enough.
  ScriptedDecoder decoder([](float, float) { return std::string(15, 'x') + " \t" + std::string(15, 'x'); });
  auto results = recognize_chunk(decoder.function(), ten_seconds_of_speech_in_twelve(), {0.0f, 12.0f}, 0,
                                 [](std::uint8_t, const std::string&) {});
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(decoder.calls.size(), 1u);
  EXPECT_EQ(results->size(), 1u);
}

TEST(ChunkRelistening, HalvesReplaceTheFirstAttemptOnlyWithStrictlyMoreText) {
  ScriptedDecoder decoder(
      [](float start, float end) { return end - start >= 12.0f ? std::string(20, 'x') : std::string(10, 'y'); });
  // The halves give 10 + 10 = 20 characters, equal to the first attempt's 20, so the first attempt
  // stays although three decodes ran.
  auto results = recognize_chunk(decoder.function(), ten_seconds_of_speech_in_twelve(), {0.0f, 12.0f}, 0,
                                 [](std::uint8_t, const std::string&) {});
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(decoder.calls.size(), 3u);
  EXPECT_THAT(texts_of(*results), ElementsAre(std::string(20, 'x')));
}

TEST(ChunkRelistening, ShortChunksAndChunksBeyondTheFramesAreNeverSplit) {
  ScriptedDecoder decoder([](float, float) { return std::string(); });
  const auto ignore = [](std::uint8_t, const std::string&) {};
  // A 7.9 s chunk is decoded once even with no text. The calls vector keeps growing across the
  // three chunks, so the expected counts are 1, 2 and 3.
  ASSERT_TRUE(recognize_chunk(decoder.function(), ten_seconds_of_speech_in_twelve(), {0.0f, 7.9f}, 0, ignore).ok());
  EXPECT_EQ(decoder.calls.size(), 1u);

  // Frames cover only the first 3 s: the middle half of the chunk has no frame to cut at.
  const SpeechProbabilities short_frames{std::vector<float>(6, 0.9f), 0.5f};
  ASSERT_TRUE(recognize_chunk(decoder.function(), short_frames, {0.0f, 12.0f}, 0, ignore).ok());
  EXPECT_EQ(decoder.calls.size(), 2u);

  // No detected speech: nothing is missing.
  const SpeechProbabilities silence{std::vector<float>(24, 0.2f), 0.5f};
  ASSERT_TRUE(recognize_chunk(decoder.function(), silence, {0.0f, 12.0f}, 0, ignore).ok());
  EXPECT_EQ(decoder.calls.size(), 3u);
}

TEST(ChunkRelistening, SplitsAtMostTwoLevelsDeep) {
  // Only decodes shorter than 10 s find any text.
  ScriptedDecoder decoder([](float start, float end) { return end - start < 10.0f ? "ab" : ""; });
  const SpeechProbabilities speech{std::vector<float>(64, 1.0f), 0.5f};
  int splits = 0;
  // 64 frames of 0.5 s cover 32 s. The 32 s decode and both 16 s halves are empty, while the four
  // quarters of under 10 s give text and are not split again. That makes 1 + 2 + 4 = 7 decodes and
  // 3 splits, with results in ascending start order.
  auto results = recognize_chunk(decoder.function(), speech, {0.0f, 32.0f}, 0,
                                 [&](std::uint8_t, const std::string&) { ++splits; });
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(decoder.calls.size(), 7u);
  EXPECT_EQ(splits, 3);
  ASSERT_EQ(results->size(), 4u);
  EXPECT_EQ(results->front().start, 0.0f);
  for (std::size_t i = 1; i < results->size(); ++i) EXPECT_LT(results->at(i - 1).start, results->at(i).start);
}

TEST(ChunkRelistening, FailuresEndTheChunk) {
  const auto ignore = [](std::uint8_t, const std::string&) {};
  for (std::size_t failing_call : {1u, 2u, 3u}) {
    ScriptedDecoder decoder([](float, float) { return std::string(); });
    decoder.fail_from_call = failing_call;
    // A failure on the whole chunk, the first half or the second half returns the decoder's error
    // at once. The call count equals the failing call, so no span after it is decoded.
    auto results = recognize_chunk(decoder.function(), ten_seconds_of_speech_in_twelve(), {0.0f, 12.0f}, 0, ignore);
    ASSERT_FALSE(results.ok()) << failing_call;
    EXPECT_EQ(results.error(), "giải mã hỏng");
    EXPECT_EQ(decoder.calls.size(), failing_call);
  }
}

}  // namespace
}  // namespace clipmora

/*
 * Checks append_chunk_sentences, which builds words for each decoded segment of a chunk, groups
 * them into sentences, drops any sentence spoken too fast while reporting it through the progress
 * hook, and appends the remaining sentences to the kept list. The ids of new sentences continue
 * from the list's size.
 */
#include "speech/transcript_assembly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clipmora {
namespace {

using ::testing::ElementsAre;

DecodedToken word_at(std::string text, float time) { return DecodedToken{std::move(text), true, time, 0.8f}; }

std::vector<std::string> texts_of(const std::vector<TranscriptSegment>& sentences) {
  std::vector<std::string> texts;
  for (const auto& sentence : sentences) texts.push_back(sentence.text);
  return texts;
}

TEST(TranscriptAssembly, KeepsSentencesWithConsecutiveIdsAndDropsInventedOnes) {
  // Chunk at 10 s. Segment one: a real sentence, then 90 characters within
  // 0.2 s, then a real one. Segment two: one sentence that never joins segment one.
  const std::string rushed(45, 'r');
  const ChunkResult result{
      "ignored",
      {DecodedSegment{{word_at(" Xin", 0.0f), word_at(" chào.", 0.5f), word_at(" " + rushed, 1.0f),
                       word_at(" " + rushed + ".", 1.1f), word_at(" Hôm", 1.2f), word_at(" nay", 1.6f)},
                      12.0f},
       DecodedSegment{{word_at(" tốt", 2.5f), word_at(" lắm", 3.0f)}, 14.0f}},
      10.0f};
  // Two placeholder sentences are already kept, so the new ids must start at 2.
  std::vector<TranscriptSegment> kept(2);
  std::vector<std::pair<int, std::string>> progress;
  append_chunk_sentences(
      result, kept, [&](std::uint8_t percent, const std::string& message) { progress.emplace_back(percent, message); });

  // Five entries are two placeholders plus three kept sentences; the rushed sentence of two
  // 45-letter words within 0.2 s is dropped.
  ASSERT_EQ(kept.size(), 5u);
  kept.erase(kept.begin(), kept.begin() + 2);
  EXPECT_THAT(texts_of(kept), ElementsAre("Xin chào.", "Hôm nay", "tốt lắm"));
  EXPECT_EQ(kept[0].id, 2u);
  EXPECT_EQ(kept[1].id, 3u);
  EXPECT_EQ(kept[2].id, 4u);
  EXPECT_EQ(kept[0].start_ms, 10000u);
  EXPECT_EQ(kept[0].end_ms, 11000u);
  // "Hôm nay" starts at 10 s + 1.2 s and ends at the first segment's absolute end of 12 s; the
  // second segment's sentence stays separate, from 12500 to 14000.
  EXPECT_EQ(kept[1].start_ms, 11200u);
  EXPECT_EQ(kept[1].end_ms, 12000u);
  EXPECT_EQ(kept[2].start_ms, 12500u);
  EXPECT_EQ(kept[2].end_ms, 14000u);
  EXPECT_THAT(progress, ElementsAre(std::pair<int, std::string>(
                            8, "Bỏ câu nhận diện bịa ở 11.0 giây (nói quá nhanh để là lời thật).")));
}

TEST(TranscriptAssembly, SegmentsWithoutWordsAddNothing) {
  const ChunkResult result{"", {DecodedSegment{{word_at(" ", 0.1f)}, 1.0f}, DecodedSegment{{}, 2.0f}}, 0.0f};
  std::vector<TranscriptSegment> kept;
  // A blank-only segment and an empty segment add no sentences and never call the hook.
  append_chunk_sentences(result, kept, [](std::uint8_t, const std::string&) { FAIL(); });
  EXPECT_TRUE(kept.empty());
}

}  // namespace
}  // namespace clipmora

/*
 * Checks build_segment_words, which turns one segment's decoded tokens into timed words. A token
 * with a leading space starts a new word, and token bytes are joined before UTF-8 decoding. Token
 * times are seconds relative to the chunk start, while the segment end is absolute; both become
 * milliseconds. Word starts are clamped between the previous start and the segment end, and a
 * word's probability is the mean over its tokens, rounded to four decimals.
 */
#include "speech/speech_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace clipmora {
namespace {

// A token that carries a time in seconds from the chunk start; untimed tokens carry the flag false
// and time 0.
DecodedToken timed(std::string bytes, float time, float probability = 0.5f) {
  return DecodedToken{std::move(bytes), true, time, probability};
}

DecodedToken untimed(std::string bytes, float probability = 0.5f) {
  return DecodedToken{std::move(bytes), false, 0.0f, probability};
}

struct WordTimes {
  std::string text;
  std::uint64_t start_ms;
  std::uint64_t end_ms;
};

std::vector<WordTimes> times_of(const std::vector<TranscriptWord>& words) {
  std::vector<WordTimes> out;
  for (const auto& word : words) out.push_back({word.text, word.start_ms, word.end_ms});
  return out;
}

MATCHER_P3(Word, text, start_ms, end_ms, "") {
  return arg.text == text && arg.start_ms == static_cast<std::uint64_t>(start_ms) &&
         arg.end_ms == static_cast<std::uint64_t>(end_ms);
}

using ::testing::ElementsAre;

TEST(SegmentWords, LeadingSpaceStartsAWordAndBytesJoinBeforeDecoding) {
  // "chào" arrives as " ch", the first byte of "à" and its second byte with "o".
  const DecodedSegment segment{
      {timed("Xin", 0.5f), timed(" ch", 1.0f, 0.25f), untimed("\xC3", 1.0f), timed("\xA0o", 1.2f), untimed(" bạn")},
      12.0f};
  // The chunk starts at 10 s, so "Xin" at 0.5 starts at 10500. "bạn" has no time and starts at
  // 11000, the previous start, and ends at the segment end of 12000.
  const auto words = build_segment_words(segment, 10.0f);
  EXPECT_THAT(times_of(words),
              ElementsAre(Word("Xin", 10500, 11000), Word("chào", 11000, 11000), Word("bạn", 11000, 12000)));
  // "chào" has token probabilities 0.25, 1.0 and 0.5, whose mean of 0.58333 rounds to 0.5833.
  EXPECT_DOUBLE_EQ(words[1].probability, 0.5833);
}

TEST(SegmentWords, EmptyWordsAreDroppedWithoutEffect) {
  const DecodedSegment segment{{timed(" một", 0.2f), timed(" ", 0.4f), timed(" \t", 0.5f), timed(" hai", 0.9f)}, 2.0f};
  // The blank words vanish, and "một" ends at 900, where "hai" starts.
  EXPECT_THAT(times_of(build_segment_words(segment, 0.0f)), ElementsAre(Word("một", 200, 900), Word("hai", 900, 2000)));
}

TEST(SegmentWords, StartsAreClampedBetweenThePreviousStartAndTheSegmentEnd) {
  const DecodedSegment segment{{timed(" a", 0.2f), timed(" b", 0.1f), timed(" c", 0.3f), timed(" d", 9.0f)}, 3.5f};
  // b's 2100 is raised to a's 2200, and d's 11000 is lowered to the segment end of 3500.
  EXPECT_THAT(times_of(build_segment_words(segment, 2.0f)),
              ElementsAre(Word("a", 2200, 2200), Word("b", 2200, 2300), Word("c", 2300, 3500), Word("d", 3500, 3500)));
}

TEST(SegmentWords, FirstUntimedWordStartsAtTheChunkStart) {
  const DecodedSegment segment{{untimed("Một"), timed(" hai", 0.5f)}, 6.0f};
  // Untimed "Một" starts at the chunk start of 4000 and ends at "hai"'s 4500.
  EXPECT_THAT(times_of(build_segment_words(segment, 4.0f)),
              ElementsAre(Word("Một", 4000, 4500), Word("hai", 4500, 6000)));
}

TEST(SegmentWords, SegmentEndBeforeTheChunkStartCountsAsTheChunkStart) {
  const DecodedSegment segment{{timed(" a", 0.5f)}, 1.0f};
  // The segment end of 1000 is below the chunk start, so both a's start and its end become 4000.
  EXPECT_THAT(times_of(build_segment_words(segment, 4.0f)), ElementsAre(Word("a", 4000, 4000)));
}

TEST(SegmentWords, InvalidBytesBecomeReplacementCharacters) {
  const DecodedSegment segment{{timed(" \xE1\xBA", 0.0f), timed(" ok\xFF", 0.1f)}, 1.0f};
  // Each word's bytes that do not decode become one replacement character, also after valid text
  // such as "ok".
  EXPECT_THAT(times_of(build_segment_words(segment, 0.0f)),
              ElementsAre(Word("\xEF\xBF\xBD", 0, 100), Word("ok\xEF\xBF\xBD", 100, 1000)));
}

TEST(SegmentWords, ProbabilityIsTheMeanRoundedToFourDecimals) {
  const auto probability_of = [](std::vector<float> probabilities) {
    DecodedSegment segment{{}, 1.0f};
    // One word built from " x" plus a "y" token for each further probability.
    for (float p : probabilities) segment.tokens.push_back(untimed(segment.tokens.empty() ? " x" : "y", p));
    return build_segment_words(segment, 0.0f).at(0).probability;
  };
  EXPECT_DOUBLE_EQ(probability_of({0.5f, 0.25f}), 0.375);
  // 0.12345 rounds up to 0.1235, 0.99999 to 1.0, and 0.00004 down to 0.0.
  EXPECT_DOUBLE_EQ(probability_of({0.12345f}), 0.1235);
  EXPECT_DOUBLE_EQ(probability_of({0.99999f}), 1.0);
  EXPECT_DOUBLE_EQ(probability_of({0.00004f}), 0.0);
}

TEST(SegmentWords, NoTokensGiveNoWords) { EXPECT_TRUE(build_segment_words(DecodedSegment{{}, 5.0f}, 1.0f).empty()); }

}  // namespace
}  // namespace clipmora

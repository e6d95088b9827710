/*
 * Checks sentence grouping, long-sentence splitting and the speaking-speed limit on synthetic
 * words. words_of builds word lists with controlled start and end times, so each case can be
 * traced to exact boundaries; texts_of and sizes_of reduce the results to plain vectors for
 * matching. The cases cover when ending punctuation closes a sentence, how a sentence takes its
 * times from its words, when a long sentence is split and where the cut falls, and when text
 * counts as spoken too fast.
 */
#include "speech/speech_sentences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace clipmora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Words from a space-separated text, the i-th starting at starts[i] (or
// i * step ms) and ending where the next one starts; the last ends at `end_ms`.
std::vector<TranscriptWord> words_of(const std::string& text, std::uint64_t step_ms = 100,
                                     std::vector<std::uint64_t> starts = {}, std::uint64_t end_ms = 0) {
  std::istringstream stream(text);
  std::vector<TranscriptWord> words;
  for (std::string token; stream >> token;) {
    // starts.at throws if fewer starts are given than there are words.
    const std::uint64_t start = starts.empty() ? words.size() * step_ms : starts.at(words.size());
    // Each word first ends at its own start and is closed by the next word's start. For "a b c"
    // with step 100 this gives 0–100, 100–200 and 200–300.
    if (!words.empty()) words.back().end_ms = start;
    words.push_back({start, start, token, 0.9});
  }
  // An end_ms of 0 means "use the step", so a last word cannot be made to end at 0 this way.
  if (!words.empty()) words.back().end_ms = end_ms != 0 ? end_ms : words.back().start_ms + step_ms;
  return words;
}

std::vector<std::string> texts_of(const std::vector<TranscriptSegment>& sentences) {
  std::vector<std::string> texts;
  for (const auto& sentence : sentences) texts.push_back(sentence.text);
  return texts;
}

std::vector<std::size_t> sizes_of(const std::vector<std::vector<TranscriptWord>>& groups) {
  std::vector<std::size_t> sizes;
  for (const auto& group : groups) sizes.push_back(group.size());
  return sizes;
}

struct GroupingCase {
  const char* name;
  const char* words;
  std::vector<std::string> sentences;
};

void PrintTo(const GroupingCase& c, std::ostream* out) { *out << c.name; }

class SentenceGrouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(SentenceGrouping, ClosesAfterEndingPunctuationWithTwoWordsOnEachSide) {
  EXPECT_THAT(texts_of(group_sentences(words_of(GetParam().words))), ElementsAreArray(GetParam().sentences));
}

// A sentence closes only with two words on each side: "Một hai ba. bốn" has one word after the dot
// and "Vâng. Tôi đến rồi" one word before it, so neither is split, and commas, semicolons and
// colons never close a sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, SentenceGrouping,
    ::testing::Values(GroupingCase{"two_sentences", "Xin chào. Bạn khỏe không?", {"Xin chào.", "Bạn khỏe không?"}},
                      GroupingCase{
                          "question_and_exclamation", "Có không? Có chứ! Vậy à", {"Có không?", "Có chứ!", "Vậy à"}},
                      GroupingCase{"dot_on_second_last_word", "Một hai ba. bốn", {"Một hai ba. bốn"}},
                      GroupingCase{"dot_on_last_word", "Một hai ba.", {"Một hai ba."}},
                      GroupingCase{"dot_on_first_word_of_group", "Vâng. Tôi đến rồi", {"Vâng. Tôi đến rồi"}},
                      GroupingCase{"other_punctuation_does_not_close", "Một, hai; ba: bốn", {"Một, hai; ba: bốn"}},
                      GroupingCase{"single_word", "Chào", {"Chào"}}, GroupingCase{"no_words", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SentenceGrouping, SentenceTimesComeFromItsFirstAndLastWords) {
  // Sentence one runs from 1000 to 2000, because "chào." ends where "Bạn" starts; sentence two
  // runs from 2000 to the given end of 3000.
  std::vector<TranscriptWord> words = words_of("Xin chào. Bạn khỏe", 0, {1000, 1400, 2000, 2600}, 3000);
  auto sentences = group_sentences(words);
  ASSERT_EQ(sentences.size(), 2u);
  EXPECT_EQ(sentences[0].start_ms, 1000u);
  EXPECT_EQ(sentences[0].end_ms, 2000u);
  EXPECT_EQ(sentences[1].start_ms, 2000u);
  EXPECT_EQ(sentences[1].end_ms, 3000u);
  EXPECT_EQ(sentences[0].id, 0u);
  EXPECT_THAT(sentences[0].words, ElementsAre(words[0], words[1]));

  // A last word that ends before the first starts: the sentence ends at its start.
  words = words_of("a b", 0, {5000, 5100}, 0);
  // b's end of 4000 falls before a's start of 5000, so the sentence ends at 5000.
  words.back().end_ms = 4000;
  sentences = group_sentences(words);
  ASSERT_EQ(sentences.size(), 1u);
  EXPECT_EQ(sentences[0].end_ms, 5000u);
}

TEST(LongSentences, SplitByWordCountAndSpan) {
  // Span is words times step: 5 words over 8.75 s and 6 words over exactly 6 s stay whole, while 6
  // words over 7.2 s split into 3 and 3.
  EXPECT_THAT(sizes_of(split_long_sentence(words_of("a b c d e", 1750))), ElementsAre(5u));        // 5 words, 8.75 s
  EXPECT_THAT(sizes_of(split_long_sentence(words_of("a b c d e f", 1200))), ElementsAre(3u, 3u));  // 7.2 s
  EXPECT_THAT(sizes_of(split_long_sentence(words_of("a b c d e f", 1000))), ElementsAre(6u));      // exactly 6 s
  const std::string sixteen = "a b c d e f g h i j k l m n o p";
  EXPECT_THAT(sizes_of(split_long_sentence(words_of(sixteen, 300))), ElementsAre(16u));  // 4.8 s
  // 16 words stay whole, but 17 words split even though they span under 5 s.
  EXPECT_EQ(split_long_sentence(words_of(sixteen + " q", 290)).size(), 2u);              // 17 words, 4.93 s
}

TEST(LongSentences, CutAfterTheBestScoredWordWithThreeWordsEachSide) {
  // Equal gaps: the later word wins the tie, leaving exactly three words after it.
  EXPECT_THAT(sizes_of(split_long_sentence(words_of("a b c d e f g", 1100))), ElementsAre(4u, 3u));
  // Punctuation outweighs a longer gap.
  EXPECT_THAT(sizes_of(split_long_sentence(
                  words_of("a b c, d e f g h", 0, {0, 1000, 2000, 2100, 3000, 3100, 3200, 3300}, 7000))),
              ElementsAre(3u, 5u));
  // The longest gap wins among words without punctuation; the first two words cannot be cut after.
  EXPECT_THAT(sizes_of(split_long_sentence(
                  words_of("a b c d e f g h", 0, {0, 5000, 5100, 5200, 6500, 6600, 6700, 6800}, 7000))),
              ElementsAre(4u, 4u));
}

TEST(LongSentences, SplitRecursivelyUntilEveryPartFits) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "w ";
  // 40 words over 4 s are split only for their count: every part holds 3 to 16 words, and 40 words
  // need at least 3 parts of at most 16.
  const auto groups = split_long_sentence(words_of(forty, 100));  // 4 s
  std::size_t total = 0;
  for (const auto& group : groups) {
    EXPECT_GE(group.size(), 3u);
    EXPECT_LE(group.size(), 16u);
    total += group.size();
  }
  EXPECT_EQ(total, 40u);
  EXPECT_GE(groups.size(), 3u);
}

TEST(LongSentences, GroupingSplitsLongGroups) {
  // Six words over 12 s with no punctuation form one group, which is then split in half at 6000
  // ms.
  const auto sentences = group_sentences(words_of("Một hai ba bốn năm sáu", 2000));
  EXPECT_THAT(texts_of(sentences), ElementsAre("Một hai ba", "bốn năm sáu"));
  EXPECT_EQ(sentences[0].end_ms, 6000u);
  EXPECT_EQ(sentences[1].start_ms, 6000u);
}

struct SpeedCase {
  const char* name;
  std::string text;
  std::uint64_t start_ms;
  std::uint64_t end_ms;
  bool too_fast;
};

void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }

class SpokenTooFast : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpokenTooFast, MoreThanFortyVisibleCharactersPerSecond) {
  EXPECT_EQ(is_spoken_too_fast(GetParam().text, GetParam().start_ms, GetParam().end_ms), GetParam().too_fast);
}

// 10 characters in 0.25 s is 40 per second and passes, while 11 is 44 per second and fails; spaces
// and no-break spaces are not counted, and with no duration any visible character counts as too
// fast.
INSTANTIATE_TEST_SUITE_P(Cases, SpokenTooFast,
                         ::testing::Values(SpeedCase{"forty_in_one_second", std::string(40, 'a'), 1000, 2000, false},
                                           SpeedCase{"forty_one_in_one_second", std::string(41, 'a'), 1000, 2000, true},
                                           SpeedCase{"spaces_do_not_count", std::string(40, 'a') + "  \u00A0", 0, 1000,
                                                     false},
                                           SpeedCase{"characters_not_bytes", "ạạạạạạạạạạ", 0, 250, false},
                                           SpeedCase{"eleven_in_quarter_second", "ạạạạạạạạạạạ", 0, 250, true},
                                           SpeedCase{"zero_length_one_char", "a", 500, 500, true},
                                           SpeedCase{"zero_length_no_char", " ", 500, 500, false},
                                           SpeedCase{"end_before_start", "a", 500, 100, true},
                                           SpeedCase{"huge_duration", "a", 0, UINT64_MAX, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipmora

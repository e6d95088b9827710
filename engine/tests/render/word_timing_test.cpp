// Written words given the times of the recognised words they line up with,
// and keyword phrases found in word lists.

#include "render/word_timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/support/render_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;

std::vector<TimedWord> timed(const std::vector<SpokenWord>& words) {
  std::vector<TimedWord> out;
  for (const auto& word : words) out.push_back({word.text, word.start_ms, word.end_ms});
  return out;
}

TEST(WordTimingTest, WrittenWordsTakeTheTimesOfTheRecognisedWordsTheyLineUpWith) {
  const struct {
    const char* name;
    TranscriptSegment sentence;
    std::vector<SpokenWord> expected;
  } cases[] = {
      {"the same words",
       sentence(1000, 2600, "Giá chỉ 99k thôi",
                {recognised("giá", 1000, 1400), recognised("chỉ", 1400, 1600), recognised("99k", 1600, 2100),
                 recognised("thôi", 2100, 2500)}),
       {{"Giá", 1000, 1400}, {"chỉ", 1400, 1600}, {"99k", 1600, 2100}, {"thôi", 2100, 2500}}},
      {"one recognised word in two even pieces",
       sentence(1000, 2000, "xin chào", {recognised(" xin chào", 1000, 1600)}),
       {{"xin", 1000, 1300}, {"chào", 1300, 1600}}},
      {"uneven pieces leave the remainder to the last",
       sentence(1000, 2000, "một hai ba", {recognised("một hai ba", 1000, 1100)}),
       {{"một", 1000, 1033}, {"hai", 1033, 1066}, {"ba", 1066, 1100}}},
      {"a corrected word is a substitution and keeps its times",
       sentence(1000, 2000, "giá tốt", {recognised("gia", 1000, 1300), recognised("tốt", 1300, 1700)}),
       {{"giá", 1000, 1300}, {"tốt", 1300, 1700}}},
      {"an extra written word takes the gap",
       sentence(1000, 2000, "giá rất rẻ", {recognised("giá", 1000, 1200), recognised("rẻ", 1600, 1900)}),
       {{"giá", 1000, 1200}, {"rất", 1200, 1600}, {"rẻ", 1600, 1900}}},
      {"two extra words share the gap",
       sentence(1000, 2000, "giá rất là rẻ", {recognised("giá", 1000, 1200), recognised("rẻ", 1600, 1900)}),
       {{"giá", 1000, 1200}, {"rất", 1200, 1400}, {"là", 1400, 1600}, {"rẻ", 1600, 1900}}},
      {"an extra word between overlapping words gets no length",
       sentence(1000, 2000, "giá rất rẻ", {recognised("giá", 1000, 1500), recognised("rẻ", 1400, 1900)}),
       {{"giá", 1000, 1500}, {"rất", 1500, 1500}, {"rẻ", 1500, 1900}}},
      {"an extra last word reaches the sentence's end",
       sentence(1000, 2000, "mua ngay", {recognised("mua", 1000, 1300)}),
       {{"mua", 1000, 1300}, {"ngay", 1300, 2000}}},
      {"without recognised words the sentence is divided evenly",
       sentence(1000, 2000, "một hai ba"),
       {{"một", 1000, 1333}, {"hai", 1333, 1666}, {"ba", 1666, 1999}}},
      {"recognised pieces outside the sentence take no part",
       sentence(1000, 2000, "giá rẻ", {recognised("giá", 900, 1200), recognised("rẻ", 1500, 1800),
                                        recognised("thôi", 1900, 2100)}),
       {{"giá", 1000, 1500}, {"rẻ", 1500, 1800}}},
      {"a recognised word that ends before it starts is skipped",
       sentence(1000, 2000, "à vâng", {recognised("à", 1500, 1200), recognised("vâng", 1500, 1800)}),
       {{"à", 1000, 1500}, {"vâng", 1500, 1800}}},
      {"a matching word later in the recognised words is found",
       sentence(1000, 2000, "vâng", {recognised("ờ", 1000, 1200), recognised("vâng", 1300, 1600)}),
       {{"vâng", 1300, 1600}}},
  };
  for (const auto& c : cases) EXPECT_EQ(assign_word_times(c.sentence), timed(c.expected)) << c.name;
}

TEST(WordTimingTest, NoWordsForEmptyTextOrASentenceThatDoesNotEndAfterItStarts) {
  EXPECT_THAT(assign_word_times(sentence(1000, 2000, " \t ", {recognised("giá", 1000, 1200)})), ElementsAre());
  EXPECT_THAT(assign_word_times(sentence(2000, 2000, "giá", {recognised("giá", 2000, 2000)})), ElementsAre());
  EXPECT_THAT(assign_word_times(sentence(2000, 1000, "giá")), ElementsAre());
}

TEST(WordTimingTest, AHugeSentenceIsSpreadEvenlyInsteadOfAligned) {
  // 3,000 written and 3,000 recognised words would need nine million cells.
  std::string text;
  std::vector<TranscriptWord> words;
  for (int i = 0; i < 3000; ++i) {
    text += "w" + std::to_string(i) + " ";
    words.push_back(recognised("w" + std::to_string(i), 10 * i + 5, 10 * i + 6));
  }
  const auto spread = assign_word_times(sentence(0, 30'000, text, words));
  ASSERT_EQ(spread.size(), 3000u);
  EXPECT_EQ(spread[0], (TimedWord{"w0", 0, 10}));
  EXPECT_EQ(spread[2999], (TimedWord{"w2999", 29'990, 30'000}));

  // A long but ordinary sentence is still aligned.
  words.resize(500);
  std::string shorter;
  for (int i = 0; i < 500; ++i) shorter += "w" + std::to_string(i) + " ";
  const auto aligned = assign_word_times(sentence(0, 30'000, shorter, words));
  ASSERT_EQ(aligned.size(), 500u);
  EXPECT_EQ(aligned[499], (TimedWord{"w499", 4995, 4996}));
}

TEST(WordTimingTest, KeywordsBecomePhrasesOfWordKeysOrAreDroppedWhole) {
  EXPECT_EQ(caption_word_key("  Giá   SỐC! "), (KeywordPhrase{"giá", "sốc"}));
  EXPECT_EQ(caption_word_key("99k"), (KeywordPhrase{"99k"}));
  EXPECT_EQ(caption_word_key(""), std::nullopt);
  EXPECT_EQ(caption_word_key(" \t"), std::nullopt);
  EXPECT_EQ(caption_word_key("!!!"), std::nullopt);
  EXPECT_EQ(caption_word_key("sale - 50%"), std::nullopt);
}

TEST(WordTimingTest, KeywordRunsGiveTheLongestPhraseStartingAtEachWord) {
  const auto words = timed({{"GIÁ", 0, 1}, {"sốc!", 1, 2}, {"quá", 2, 3}, {"giá", 3, 4}, {"sốc", 4, 5}});
  const std::vector<KeywordPhrase> phrases = {{"giá", "sốc"}, {"giá", "sốc", "quá"}, {"quá"},
                                              {"giá", "sốc", "quá", "giá", "sốc", "thôi"}};
  EXPECT_THAT(mark_keyword_runs(words, phrases), ElementsAre(3, 0, 1, 2, 0));
  EXPECT_THAT(mark_keyword_runs(words, {}), ElementsAre(0, 0, 0, 0, 0));
  EXPECT_THAT(mark_keyword_runs({}, phrases), ElementsAre());
}

}  // namespace
}  // namespace clipmora::testing

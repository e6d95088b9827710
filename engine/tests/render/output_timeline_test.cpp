// The plan's cuts placed one after another, each with the spoken words that
// fall inside it.

#include "render/output_timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/support/render_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> texts(const std::vector<TimedWord>& words) {
  std::vector<std::string> out;
  for (const auto& word : words) out.push_back(word.text);
  return out;
}

TEST(OutputTimelineTest, WithoutAnalysisThereIsNoTimeline) {
  EXPECT_EQ(map_segments_to_output(render_request({cut("a", 0, 4000)})), std::nullopt);
}

TEST(OutputTimelineTest, CutsFollowEachOtherAndKeepTheWordsThatStartInsideThem) {
  RenderRequest request = render_request({cut("a", 0, 4000), cut("a", 10'000, 12'000), cut("a", 3000, 5000),
                                          cut("b", 0, 1000)});
  request.analysis = ProjectAnalysis{
      1, {analysed_video("a", {spoken_sentence({{"một", 1000, 1200}, {"hai", 3500, 3600}, {"ba", 3900, 4200}}),
                               spoken_sentence({{"bốn", 9950, 10'100}, {"năm", 11'000, 11'200}, {"sáu", 11'990, 12'300}})})}};
  const auto mapped = map_segments_to_output(request);
  ASSERT_TRUE(mapped);
  ASSERT_EQ(mapped->size(), 4u);
  EXPECT_EQ((*mapped)[0], (MappedSegment{0, 4000, {{"một", 1000, 1200}, {"hai", 3500, 3600}, {"ba", 3900, 4000}}}));
  EXPECT_EQ((*mapped)[1], (MappedSegment{4000, 2000, {{"năm", 1000, 1200}, {"sáu", 1990, 2000}}}));
  // Overlapping cuts both get the words they share.
  EXPECT_EQ((*mapped)[2], (MappedSegment{6000, 2000, {{"hai", 500, 600}, {"ba", 900, 1200}}}));
  // A source without an analysed video still takes its place, without words.
  EXPECT_EQ((*mapped)[3], (MappedSegment{8000, 1000, {}}));
}

TEST(OutputTimelineTest, SentencesFasterThanFortyVisibleCharactersASecondAreSkipped) {
  const std::string eighty = std::string(39, 'x') + " " + std::string(41, 'y');  // 80 visible characters
  const struct {
    std::string text;
    bool used;
  } cases[] = {{eighty, true}, {eighty + "z", false}, {" ", true}};
  for (const auto& c : cases) {
    const auto words = timed_words_of_segment(sentence(1000, 3000, c.text));
    EXPECT_EQ(words.has_value(), c.used) << c.text;
  }
  // A sentence of no length counts as one millisecond long.
  EXPECT_EQ(timed_words_of_segment(sentence(3000, 2000, "a")), std::nullopt);
  EXPECT_THAT(*timed_words_of_segment(sentence(3000, 2000, "")), IsEmpty());
}

TEST(OutputTimelineTest, FillerWordsAreLeftOutButAShortÀStays) {
  const struct {
    const char* name;
    std::vector<SpokenWord> words;
    std::vector<std::string> kept;
  } cases[] = {
      {"a filler first word goes, whatever its case and punctuation",
       {{"Ờ,", 1000, 1100}, {"mua", 1200, 1400}, {"ngay", 1400, 1600}},
       {"mua", "ngay"}},
      {"every filler later on goes",
       {{"mua", 1000, 1100}, {"hmm", 1100, 1200}, {"ừm...", 1200, 1300}, {"HỪM", 1300, 1400}, {"nhé", 1400, 1500}},
       {"mua", "nhé"}},
      {"à 150 ms after the word before goes",
       {{"vâng", 1000, 1200}, {"à", 1350, 1400}, {"được", 1500, 1700}},
       {"vâng", "được"}},
      {"à 149 ms after the word before stays",
       {{"vâng", 1000, 1200}, {"à", 1349, 1400}, {"được", 1500, 1700}},
       {"vâng", "à", "được"}},
      {"à is measured from the word just before it, even a removed one",
       {{"vâng", 1000, 1100}, {"ờ", 1200, 1300}, {"à", 1400, 1450}},
       {"vâng", "à"}},
      {"a first à always goes",
       {{"à", 1000, 1050}, {"vâng", 1060, 1200}},
       {"vâng"}},
  };
  for (const auto& c : cases) {
    RenderRequest request = render_request({cut("a", 0, 5000)});
    request.analysis = ProjectAnalysis{1, {analysed_video("a", {spoken_sentence(c.words)})}};
    const auto mapped = map_segments_to_output(request);
    ASSERT_TRUE(mapped) << c.name;
    EXPECT_EQ(texts(mapped->at(0).words), c.kept) << c.name;
  }
}

TEST(OutputTimelineTest, ALaterAnalysedVideoWithTheSameIdReplacesTheEarlierOne) {
  RenderRequest request = render_request({cut("a", 0, 5000)});
  request.analysis = ProjectAnalysis{1,
                                     {analysed_video("a", {spoken_sentence({{"cũ", 1000, 1200}})}),
                                      analysed_video("c", {spoken_sentence({{"khác", 1000, 1200}})}),
                                      analysed_video("a", {spoken_sentence({{"mới", 2000, 2200}})})}};
  EXPECT_THAT(texts(map_segments_to_output(request)->at(0).words), ElementsAre("mới"));
}

}  // namespace
}  // namespace clipmora::testing

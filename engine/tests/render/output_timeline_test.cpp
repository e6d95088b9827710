// The plan's cuts placed one after another, each a whole number of output
// frames long, each with the spoken words that fall inside it.

#include "render/output_timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "render/camera_filter.h"
#include "render/caption_file.h"
#include "render/sound_cues.h"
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

TEST(OutputFrameRate, TheRequestsRateElseTheFirstSourcesBelow30) {
  RenderRequest request;
  request.plan.segments = {{"b", 0, 1000, "x"}};
  EXPECT_EQ(output_frame_rate(request), 30u);  // no analysis

  ProjectAnalysis analysis;
  analysis.sources.resize(2);
  analysis.sources[0].source.id = "a";
  analysis.sources[0].source.frame_rate = 24;
  analysis.sources[1].source.id = "b";
  request.analysis = analysis;
  const std::vector<std::pair<double, std::uint32_t>> cases = {
      {25, 25}, {24.5, 25}, {23.976, 24}, {29.49, 29}, {29.97, 30}, {59.94, 30}, {0, 30}, {0.4, 30}, {1.0, 1},
      {-5, 30}, {1e12, 30},
  };
  for (const auto& [rate, expected] : cases) {
    request.analysis->sources[1].source.frame_rate = rate;
    EXPECT_EQ(output_frame_rate(request), expected) << rate;
  }
  request.plan.segments = {{"c", 0, 1000, "x"}};
  EXPECT_EQ(output_frame_rate(request), 30u);  // the source is not analysed
  request.fps = 60;
  EXPECT_EQ(output_frame_rate(request), 60u);
}

TEST(CutFrameCount, TheNearestWholeNumberOfFramesAndOneAtLeast) {
  const struct {
    std::uint64_t cut_ms;
    std::uint32_t rate;
    std::uint64_t frames;
  } cases[] = {
      {1010, 30, 30},  // 30.3
      {240, 30, 7},    // 7.2
      {1020, 30, 31},  // 30.6
      {1050, 30, 32},  // 31.5: halves up
      {1000, 24, 24},
      {12'345, 120, 1481},  // 1481.4
      {10, 30, 1},          // 0.3: one frame at least
      {1, 120, 1},
      {400, 1, 1},
      {1500, 1, 2},
      {std::numeric_limits<std::uint64_t>::max(), 120, 2'213'609'288'845'146'194},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_frame_count(c.cut_ms, c.rate), c.frames) << c.cut_ms << " ms at " << c.rate;
  }
}

// Cuts of 240, 240, 3010 and 3010 ms at 30 frames a second are 7, 7, 90 and
// 90 frames: they start at frames 0, 7, 14 and 104 (0, 233.3, 466.7 and
// 3466.7 ms) and end at frame 194 (6466.7 ms), where the plan's lengths
// would say 0, 240, 480, 3490 and 6500 ms. Whatever is placed on the output
// timeline is placed by the frames.
TEST(OutputTimelineTest, EverythingPlacedOnTheTimelineFollowsTheCutsWholeFrames) {
  RenderRequest request =
      render_request({cut("a", 0, 240), cut("a", 1000, 1240), cut("a", 2000, 5010), cut("a", 6000, 9010)});
  request.fps = 30;
  EXPECT_EQ(place_cuts(request),
            (std::vector<PlacedCut>{{7, 0, 233}, {7, 233, 234}, {90, 467, 3000}, {90, 3467, 3000}}));
  EXPECT_EQ(total_cut_ms(request), 6467u);

  request.analysis = ProjectAnalysis{1, {analysed_video("a", {spoken_sentence({{"mua", 2500, 2800}})})}};
  const auto mapped = map_segments_to_output(request);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(*mapped, (std::vector<MappedSegment>{{0, 233, {}}, {233, 234, {}}, {467, 3000, {{"mua", 500, 800}}},
                                                 {3467, 3000, {}}}));

  // A hook 500 ms into the last cut; a section mark 100 ms into the third,
  // whose "vut-nhe" starts 250 ms before it.
  request.options.burn_hooks = true;
  request.plan.hooks = {hook_at(6500, "MUA")};
  request.plan.sections = {section_at(2100)};
  const auto hooks = select_hook_overlays(request);
  ASSERT_TRUE(hooks) << hooks.error();
  ASSERT_EQ(hooks->size(), 1u);
  EXPECT_EQ((*hooks)[0].start_ms, 3967u);
  EXPECT_EQ((*hooks)[0].end_ms, 5767u);
  const auto sections = place_section_cues(request);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].at_ms, 317u);

  // The camera moves closer at the last join, to the end of the cuts.
  EXPECT_THAT(build_camera_filter(request, {}), ::testing::HasSubstr("*(1+0.07*(between(t,3.467,6.467)))"));

  // The end card follows the last frame of the cuts.
  request.options.end_card = true;
  request.end_card = EndCard{"", "0909", "", "", 3000};
  const auto script = build_caption_script(request, {});
  ASSERT_TRUE(script && *script);
  EXPECT_THAT(**script, ::testing::HasSubstr("Dialogue: 6,0:00:06.47,0:00:09.47,CardShade,"));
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

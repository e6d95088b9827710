// Hooks and sound effects placed on the output timeline.

#include "render/sound_cues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/support/render_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;

// Only the timing of an overlay, so a test can compare whole lists of shown spans while leaving
// text, style and sound aside; the defaulted == lets vectors of it go through EXPECT_EQ.
struct Shown {
  std::uint64_t start_ms;
  std::uint64_t end_ms;
  bool operator==(const Shown&) const = default;
};

// Keeps the order select_hook_overlays returned, so an expected list checks that order as well as
// the spans.
std::vector<Shown> shown(const std::vector<HookOverlay>& overlays) {
  std::vector<Shown> out;
  for (const auto& overlay : overlays) out.push_back({overlay.start_ms, overlay.end_ms});
  return out;
}

std::vector<std::uint64_t> starts(const std::vector<HookOverlay>& overlays) {
  std::vector<std::uint64_t> out;
  for (const auto& overlay : overlays) out.push_back(overlay.start_ms);
  return out;
}

// Turns on both burned hooks and hook sounds. The default single cut of "a" from 0 to 60 s makes
// output time equal source time, so a hook at 5000 ms shows from 5000 ms.
RenderRequest hooks_request(std::vector<HookCaption> hooks, std::vector<EditSegment> cuts = {cut("a", 0, 60'000)}) {
  RenderRequest request = render_request(std::move(cuts));
  request.options.burn_hooks = true;
  request.options.hook_sounds = true;
  request.plan.hooks = std::move(hooks);
  return request;
}

// Length grows by 80 ms per character on a base of 1200 ms and is held between 1800 and 3000 ms.
// For example, 10 characters give 1200 + 10 × 80 = 2000, and 23 characters give 3040, which is
// capped. Characters are counted, not UTF-8 bytes, since "Mười chữ!!" is longer than 10 bytes.
TEST(HookOverlayTest, HooksAreShownByTheirLengthOfText) {
  const struct {
    std::string text;
    std::uint64_t shown_ms;
  } cases[] = {
      {"Mười chữ!!", 2000},         // 10 characters: 1200 + 800
      {"Ừ!", 1800},                 // 2 characters: at least 1800
      {std::string(40, 'x'), 3000},  // at most 3000
      {std::string(23, 'x'), 3000},  // 3040 capped
  };
  for (const auto& c : cases) {
    auto overlays = select_hook_overlays(hooks_request({hook_at(5000, c.text)}));
    ASSERT_TRUE(overlays) << overlays.error();
    EXPECT_EQ(shown(*overlays), (std::vector<Shown>{{5000, 5000 + c.shown_ms}})) << c.text;
  }
}

// Traced with 80 ms per character: "trong hai đoạn" at 16 s of "a" lies in both cuts of "a" and
// takes the first, giving 6 s of output and 14 characters, 2320 ms. "nguồn b" maps to 12 s and its
// 1760 ms is raised to 1800. "chỉ đoạn ba" lies only in the third cut, at 22 s with 2080 ms. 9 s
// of "a" is in no cut and is dropped.
TEST(HookOverlayTest, HooksArePlacedThroughTheFirstCutThatCoversThem) {
  // Cuts a 10..20 s, b 0..5 s, a 15..25 s: output 0..10, 10..15, 15..25 s.
  const auto request = hooks_request(
      {hook_at(16'000, "trong hai đoạn"), hook_at(2000, "nguồn b", HookStyle::cta, std::nullopt, "b"),
       hook_at(22'000, "chỉ đoạn ba", HookStyle::price), hook_at(9000, "không đoạn nào"),
       hook_at(19'500, "cuối đoạn", HookStyle::highlight)},
      {cut("a", 10'000, 20'000), cut("b", 0, 5000), cut("a", 15'000, 25'000)});
  auto overlays = select_hook_overlays(request);
  ASSERT_TRUE(overlays) << overlays.error();
  // "cuối đoạn" at 9.5 s of the output is cut at the end of its cut (10 s):
  // 500 ms, then dropped as shorter than 700 ms.
  EXPECT_EQ(shown(*overlays), (std::vector<Shown>{{6000, 8320}, {12'000, 13'800}, {22'000, 24'080}}));
  EXPECT_EQ((*overlays)[1].style, HookStyle::cta);
}

// Hooks are sorted by start before thinning: the one written second in the plan, at 5000 ms, is
// kept. "hai" begins 1000 ms after it, inside its 5000..6800 span, and is dropped.
TEST(HookOverlayTest, CloseHooksAreThinnedOut) {
  auto dropped = select_hook_overlays(hooks_request({hook_at(6000, "hai"), hook_at(5000, "một")}));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(shown(*dropped), (std::vector<Shown>{{5000, 6800}}));

  // Hooks two seconds apart both stay, but the first, whose 16 characters would show until 7480
  // ms, is ended 60 ms before the next one starts.
  auto kept = select_hook_overlays(hooks_request({hook_at(5000, "một cái hook dài"), hook_at(7000, "hai")}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(shown(*kept), (std::vector<Shown>{{5000, 6940}, {7000, 8800}}));

  // Equal starts keep plan order: the first one stays.
  auto equal = select_hook_overlays(hooks_request({hook_at(5000, "đầu"), hook_at(5000, "sau")}));
  ASSERT_TRUE(equal);
  ASSERT_EQ(equal->size(), 1u);
  EXPECT_EQ(equal->front().text, "ĐẦU");
}

// Upper-casing reaches Vietnamese letters (á, ố), braces get a backslash, and a trailing backslash
// is followed by U+2060. An unknown sound id empties the overlay's sound but keeps the overlay.
TEST(HookOverlayTest, TextIsUpperCasedAndEscapedAndOnlyKnownSoundsAreKept) {
  auto overlays = select_hook_overlays(hooks_request(
      {hook_at(1000, "giá {sốc}\\", HookStyle::price, "tien-xu"), hook_at(5000, "x", HookStyle::hook, "khong-co")}));
  ASSERT_TRUE(overlays);
  EXPECT_EQ((*overlays)[0].text, "GIÁ \\{SỐC\\}\\\u2060");
  EXPECT_EQ((*overlays)[0].sound, "tien-xu");
  EXPECT_EQ((*overlays)[1].sound, std::nullopt);
}

// With burned hooks off the list is empty whatever the plan holds. With them on, an empty hook
// list and a list where nothing survives are both errors, told apart by their messages.
TEST(HookOverlayTest, NoOverlaysWithoutBurnedHooksAndFailuresWhenNothingCanBeShown) {
  RenderRequest off = hooks_request({hook_at(1000, "hook")});
  off.options.burn_hooks = false;
  EXPECT_THAT(*select_hook_overlays(off), ElementsAre());
  EXPECT_THAT(*select_hook_overlays(render_request({cut("a", 0, 1000)})), ElementsAre());  // no hooks either

  auto none = select_hook_overlays(hooks_request({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "Kế hoạch dựng chưa có phụ đề hook. Bạn cần lập lại kế hoạch dựng để trí tuệ nhân tạo viết hook.");

  // At 5000 ms the hook is past the 4000 ms cut. At 3500 ms only 500 ms remain before the cut
  // ends, under the 700 ms minimum.
  for (const auto& request : {hooks_request({hook_at(5000, "ngoài")}, {cut("a", 0, 4000)}),
                              hooks_request({hook_at(3500, "quá ngắn")}, {cut("a", 0, 4000)})}) {
    auto left_out = select_hook_overlays(request);
    ASSERT_FALSE(left_out);
    EXPECT_EQ(left_out.error(), "Không có phụ đề hook nào nằm trong các đoạn được chọn.");
  }
}

// An unknown id ("khong-co") falls back to the soft whoosh 250 ms ahead of its mark, so 5000 gives
// 4750. A mark past the 60 s cut gives nothing. Of the marks at 200 and 300 ms only the second
// yields a cue, at 50 ms. "vut-dong-dau" plays two layers, with the stamp limited to 800 ms.
TEST(SoundCueTest, SectionMarksPlayEveryLayerOfTheirSound) {
  RenderRequest request = render_request({cut("a", 0, 60'000)});
  request.plan.sections = {section_at(200), section_at(300), section_at(1000, "vut-dong-dau"),
                           section_at(5000, "khong-co"), section_at(70'000)};
  EXPECT_THAT(place_section_cues(request),
              ElementsAre(SoundCue{std::nullopt, "transition/whoosh-soft.mp3", 50, 0.45, 0},
                          SoundCue{std::nullopt, "hook/swoosh-fast.mp3", 880, 0.7, 0},
                          SoundCue{800, "hook/stamp.mp3", 990, 0.8, 0},
                          SoundCue{std::nullopt, "transition/whoosh-soft.mp3", 4750, 0.45, 0}));
}

// A coin layer 150 ms ahead of a hook at 100 ms would start at -50, so it starts at 0 and skips
// its first 50 ms. The zoom impact 500 ms ahead of 300 ms skips 200 ms the same way, while the
// later layers keep their times.
TEST(SoundCueTest, ALayerThatWouldStartBeforeZeroSkipsItsBeginning) {
  const HookOverlay coins{"GIÁ", 100, 2100, "tien-xu", HookStyle::price};
  EXPECT_THAT(map_sound_cue(coins), ElementsAre(SoundCue{1350, "hook/coin-prize.mp3", 0, 1.4, 50},
                                                SoundCue{std::nullopt, "hook/sparkle.mp3", 100, 1.0, 0}));
  const HookOverlay early_hook{"MỞ ĐẦU", 300, 2100, std::nullopt, HookStyle::hook};
  EXPECT_THAT(map_sound_cue(early_hook), ElementsAre(SoundCue{std::nullopt, "hook/zoom-impact.mp3", 0, 1.4, 200},
                                                     SoundCue{800, "hook/stamp.mp3", 300, 1.2, 0},
                                                     SoundCue{std::nullopt, "hook/flash.mp3", 300, 1.4, 0}));
}

TEST(SoundCueTest, HooksWithoutAKnownSoundPlayTheirStylesDefault) {
  const struct {
    HookStyle style;
    const char* first_file;
  } cases[] = {
      {HookStyle::hook, "hook/zoom-impact.mp3"},  {HookStyle::highlight, "hook/swoosh-fast.mp3"},
      {HookStyle::price, "hook/coin-prize.mp3"},  {HookStyle::old_price, "hook/price-drop.mp3"},
      {HookStyle::cta, "hook/gift-melody.mp3"},
  };
  for (const auto& c : cases) {
    const auto cues = map_sound_cue(HookOverlay{"X", 5000, 7000, std::nullopt, c.style});
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.front().file, c.first_file);
  }
}

// From 10 s on, a hook sound needs 4000 ms since the last chosen one, even when that one was
// before 10 s: after 9000, 10 500 is dropped and 13 000 is kept. A hook within 300 ms of a section
// cue loses its sound, while one 350 ms away keeps it.
TEST(SoundCueTest, HookSoundsKeepAwayFromSectionsAndThinOutAfterTenSeconds) {
  const auto hook = [](std::uint64_t start) { return HookOverlay{"X", start, start + 1800, std::nullopt, HookStyle::cta}; };
  const SoundCue section{std::nullopt, "transition/whoosh-soft.mp3", 4700, 0.45, 0};
  const struct {
    const char* name;
    std::vector<std::uint64_t> hooks;
    std::vector<SoundCue> sections;
    std::vector<std::uint64_t> chosen;
  } cases[] = {
      {"after ten seconds four apart", {12'000, 14'000, 17'000}, {}, {12'000, 17'000}},
      {"before ten seconds no spacing", {3000, 5000}, {}, {3000, 5000}},
      {"spacing counts from the previously chosen hook", {9000, 10'500, 13'000, 13'500}, {}, {9000, 13'000}},
      {"near a section cue either side", {4350, 4400, 5000, 5050}, {section}, {4350, 5050}},
  };
  for (const auto& c : cases) {
    std::vector<HookOverlay> hooks;
    for (auto start : c.hooks) hooks.push_back(hook(start));
    EXPECT_EQ(starts(select_hook_sound_times(hooks, c.sections)), c.chosen) << c.name;
  }
}

// Section and hook cues come out merged by time. The price hook's own "bop" replaces its style's
// default with the pop, 40 ms ahead of the hook. Turning hook sounds off leaves only the section
// cue.
TEST(SoundCueTest, AllCuesAreSortedByTimeAndHookSoundsFollowTheirOption) {
  RenderRequest request = hooks_request({hook_at(1300, "gần chuyển ý", HookStyle::cta), hook_at(5000, "giá", HookStyle::price, "bop")});
  request.plan.sections = {section_at(1000)};
  const auto overlays = select_hook_overlays(request);
  ASSERT_TRUE(overlays);
  // The section's cue is at 750 ms; the hook at 1300 ms is 550 ms away and
  // keeps its sound.
  EXPECT_THAT(place_sound_cues(request, *overlays),
              ElementsAre(SoundCue{std::nullopt, "transition/whoosh-soft.mp3", 750, 0.45, 0},
                          SoundCue{1600, "hook/gift-melody.mp3", 1100, 1.3, 0},
                          SoundCue{std::nullopt, "transition/pop.mp3", 4960, 0.55, 0}));
  request.options.hook_sounds = false;
  EXPECT_THAT(place_sound_cues(request, *overlays),
              ElementsAre(SoundCue{std::nullopt, "transition/whoosh-soft.mp3", 750, 0.45, 0}));
}

// The two stamp cues differ in their first field yet give one entry, so files are deduplicated by
// name alone, in order of first use.
TEST(SoundCueTest, CueFilesAreListedOnceInOrderOfFirstUse) {
  const std::vector<SoundCue> cues = {{std::nullopt, "hook/stamp.mp3", 0, 1, 0},
                                      {std::nullopt, "transition/pop.mp3", 10, 1, 0},
                                      {800, "hook/stamp.mp3", 20, 1, 0}};
  EXPECT_THAT(distinct_cue_files(cues), ElementsAre("hook/stamp.mp3", "transition/pop.mp3"));
}

}  // namespace
}  // namespace clipmora::testing

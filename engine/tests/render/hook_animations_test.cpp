// The animated events of each hook style.

#include "render/hook_animations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace clipmora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// 1080 x 1920 with the caption file's hook margins: 65 at the sides, 595 below.
const HookFrame kPortrait{1080, 1920, 65, 595};

// write_hook_events appends subtitle event lines to a string. Splitting on newlines gives one
// element per line, which is what the event counts below count.
std::vector<std::string> events_of(const HookOverlay& hook, const HookFrame& frame = kPortrait) {
  std::string out;
  write_hook_events(out, hook, frame);
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The default hook shows "GIÁ SỐC" from 4000 to 6000 ms.
HookOverlay hook(HookStyle style, std::string text = "GIÁ SỐC", std::uint64_t start = 4000, std::uint64_t end = 6000) {
  return {std::move(text), start, end, std::nullopt, style};
}

TEST(HookAnimationsTest, TheFontShrinksForLongerHooksDownToTwentyFour) {
  const struct {
    std::size_t characters;
    HookFrame frame;
    std::uint32_t font_size;
  } cases[] = {
      {10, kPortrait, 138}, {11, kPortrait, 115}, {16, kPortrait, 115}, {17, kPortrait, 92},
      {5, {320, 240, 19, 74}, 24}, {20, {320, 240, 19, 74}, 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hook_geometry(std::string(c.characters, 'X'), c.frame).font_size, c.font_size) << c.characters;
  }
  // Characters, not bytes: ten Vietnamese capitals are still ten.
  EXPECT_EQ(hook_geometry("ĐẸP ĐẾN MỨ", kPortrait).font_size, 138u);
}

TEST(HookAnimationsTest, EachStyleHasItsNumberOfEvents) {
  const struct {
    HookStyle style;
    std::size_t events;
  } cases[] = {{HookStyle::hook, 3}, {HookStyle::highlight, 1}, {HookStyle::price, 12}, {HookStyle::old_price, 2},
               {HookStyle::cta, 11}};
  for (const auto& c : cases) EXPECT_EQ(events_of(hook(c.style)).size(), c.events);
}

// The hook runs from 4000 to 60 000 ms. Times are written in hundredths of a second, so 60 000 ms
// becomes 0:01:00.00.
TEST(HookAnimationsTest, AHookSlamsInOverABurstAndAFlash) {
  const auto events = events_of(hook(HookStyle::hook, "GIÁ SỐC", 4000, 60'000));
  ASSERT_EQ(events.size(), 3u);
  // The burst is layer 1, centred at (540,1244). It grows from 10% to 112% in 140 ms and then
  // settles to 100%.
  EXPECT_THAT(events[0], StartsWith("Dialogue: 1,0:00:04.00,0:01:00.00,Fx,,0,0,0,,{\\an5\\pos(540,1244)\\p1"
                                    "\\1c&H1E28E6&\\3c&H00D7FF&\\bord8\\frz-3\\fscx10\\fscy10"
                                    "\\t(0,140,\\fscx112\\fscy112)\\t(140,220,\\fscx100\\fscy100)\\fad(0,150)}"
                                    "m 735 149 l 680 169 779 204 "));
  // The text is anchored bottom-centre at x 540, half of 1080, and y 1325, which is 1920 minus the
  // 595 margin.
  EXPECT_EQ(events[1],
            "Dialogue: 2,0:00:04.00,0:01:00.00,HookMain,,0,0,0,,{\\an2\\pos(540,1325)\\fs138\\fad(40,150)"
            "\\fscx175\\fscy175\\t(0,110,\\fscx100\\fscy100)\\t(110,150,\\frz-4)\\t(150,190,\\frz3)"
            "\\t(190,230,\\frz0)}GIÁ SỐC");
  // The flash is layer 4, covering the whole 1080x1920 frame. It lasts 170 ms, so it ends at 4170
  // ms, written 0:00:04.17, and fades to fully clear.
  EXPECT_EQ(events[2],
            "Dialogue: 4,0:00:04.00,0:00:04.17,Fx,,0,0,0,,{\\an7\\pos(0,0)\\p1\\1c&HFFFFFF&\\alpha&H50&"
            "\\t(0,170,\\alpha&HFF&)}m 0 0 l 1080 0 1080 1920 0 1920{\\p0}");
}

TEST(HookAnimationsTest, AHighlightSlidesInFromTheLeft) {
  EXPECT_THAT(events_of(hook(HookStyle::highlight)),
              ElementsAre("Dialogue: 2,0:00:04.00,0:00:06.00,HookHighlight,,0,0,0,,{\\an2\\move(-540,1325,540,1325,0,160)"
                          "\\fs138\\fad(0,150)\\t(160,220,\\fscx108\\fscy108)\\t(220,300,\\fscx100\\fscy100)}GIÁ SỐC"));
}

TEST(HookAnimationsTest, APriceGlowsAndSparkles) {
  // This hook lasts only 500 ms, from 4000 to 4500.
  const auto events = events_of(hook(HookStyle::price, "99.000Đ", 4000, 4500));
  ASSERT_EQ(events.size(), 12u);
  const std::string entrance = "\\fad(40,150)\\fscx40\\fscy40\\t(0,150,\\fscx115\\fscy115)\\t(150,260,\\fscx100\\fscy100)";
  // The first event is a glow: the same text on layer 1 with a clear fill and a wide blurred
  // border. The plain text lies above it on layer 2.
  EXPECT_EQ(events[0], "Dialogue: 1,0:00:04.00,0:00:04.50,HookPrice,,0,0,0,,{\\an2\\pos(540,1325)\\fs138" + entrance +
                           "\\1a&HFF&\\3c&H0040FF&\\bord23\\blur15}99.000Đ");
  EXPECT_EQ(events[1], "Dialogue: 2,0:00:04.00,0:00:04.50,HookPrice,,0,0,0,,{\\an2\\pos(540,1325)\\fs138" + entrance +
                           "}99.000Đ");
  // The sparkles last 750 ms whatever the hook's length, in two colours.
  EXPECT_EQ(events[2],
            "Dialogue: 3,0:00:04.00,0:00:04.75,Fx,,0,0,0,,{\\an5\\move(540,1244,811,1274,0,450)\\p1\\1c&H00E1FF&"
            "\\blur1\\fad(0,300)\\t(0,600,\\frz200)}m 25 0 l 30 19 50 25 30 30 25 50 19 30 0 25 19 19{\\p0}");
  EXPECT_EQ(events[3],
            "Dialogue: 3,0:00:04.00,0:00:04.75,Fx,,0,0,0,,{\\an5\\move(540,1244,746,1351,0,450)\\p1\\1c&HFFFFFF&"
            "\\blur1\\fad(0,300)\\t(0,600,\\frz200)}m 35 0 l 42 27 69 35 42 42 35 69 27 42 0 35 27 27{\\p0}");
}

TEST(HookAnimationsTest, AnOldPriceIsStruckThroughFromLeftToRight) {
  const struct {
    const char* name;
    std::string text;
    std::string strike;
  } cases[] = {
      {"one line", "99.000Đ",
       "{\\an5\\pos(540,1244)\\p1\\1c&H1E1EE6&\\3c&HFFFFFF&\\bord2\\frz-4\\fad(0,150)\\clip(196,0,197,1920)"
       "\\t(300,540,\\clip(196,0,884,1920))}m 0 0 l 668 0 668 18 0 18{\\p0}"},
      {"a bar no wider than the usable width", "1.290.000Đ",
       "{\\an5\\pos(540,1244)\\p1\\1c&H1E1EE6&\\3c&HFFFFFF&\\bord2\\frz-4\\fad(0,150)\\clip(55,0,56,1920)"
       "\\t(300,540,\\clip(55,0,1025,1920))}m 0 0 l 950 0 950 18 0 18{\\p0}"},
      {"two lines: the box is 0.92 of the usable width", std::string(30, 'X'),
       "{\\an5\\pos(540,1216)\\p1\\1c&H1E1EE6&\\3c&HFFFFFF&\\bord2\\frz-4\\fad(0,150)\\clip(58,0,59,1920)"
       "\\t(300,540,\\clip(58,0,1022,1920))}m 0 0 l 944 0 944 12 0 12{\\p0}"},
  };
  for (const auto& c : cases) {
    const auto events = events_of(hook(HookStyle::old_price, c.text));
    ASSERT_EQ(events.size(), 2u) << c.name;
    EXPECT_EQ(events[1], "Dialogue: 3,0:00:04.00,0:00:06.00,Fx,,0,0,0,," + c.strike) << c.name;
  }
  // The old price grows from 60% and then dims between 560 and 760 ms.
  EXPECT_EQ(events_of(hook(HookStyle::old_price, "99.000Đ"))[0],
            "Dialogue: 2,0:00:04.00,0:00:06.00,HookOldPrice,,0,0,0,,{\\an2\\pos(540,1325)\\fs138\\fad(40,150)"
            "\\fscx60\\fscy60\\t(0,140,\\fscx100\\fscy100)\\t(560,760,\\1a&H70&\\3a&H70&)}99.000Đ");
}

TEST(HookAnimationsTest, ACallToActionGrowsInWithGoldSparkles) {
  // The eleven events are the text plus ten sparkles.
  const auto events = events_of(hook(HookStyle::cta, "MUA NGAY"));
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events[0],
            "Dialogue: 2,0:00:04.00,0:00:06.00,HookCta,,0,0,0,,{\\an2\\pos(540,1325)\\fs138\\fad(60,150)\\fscx60"
            "\\fscy60\\t(0,170,\\fscx108\\fscy108)\\t(170,280,\\fscx100\\fscy100)}MUA NGAY");
  // The first two sparkles differ in fill colour, so the sparkles alternate between two colours.
  EXPECT_THAT(events[1], ::testing::HasSubstr("\\1c&H00D7FF&\\blur1"));
  EXPECT_THAT(events[2], ::testing::HasSubstr("\\1c&HFFFFFF&\\blur1"));
}

TEST(HookAnimationsTest, DrawingCoordinatesRoundHalvesToEven) {
  // Points are rounded half to even: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2, -0.5 gives 0, and 7.5
  // gives 8. The first point follows "m" and the rest follow "l".
  EXPECT_EQ(drawing_path({{0.5, 1.5}, {2.5, -0.5}, {3.49, 7.5}}), "m 0 2 l 2 0 3 8");
}

}  // namespace
}  // namespace clipmora::testing

// The camera filter of the joined video and the voice duck under hook sounds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/camera_filter.h"
#include "render/hook_duck_filter.h"
#include "render/support/render_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The whole filter around a zoom Z and shakes X and Y on a 1080 x 1920 frame.
std::string camera(const std::string& zoom, const std::string& x = "0", const std::string& y = "0") {
  // The frame is scaled by the zoom, with each side truncated to an even size and re-evaluated per
  // frame. It is then cropped back to 1080 × 1920, centred across and 40% down. Both offsets are
  // clipped so the crop stays inside the scaled frame.
  return "scale=w='2*trunc(1080*(" + zoom + ")/2)':h='2*trunc(1920*(" + zoom +
         ")/2)':eval=frame,crop=1080:1920:x='clip((iw-ow)/2+(" + x + "),0,iw-ow)':y='clip((ih-oh)*0.4+(" + y +
         "),0,ih-oh)',setsar=1";
}

// Overlay helper with fixed text "HOOK" and an empty fourth field; only the times and the style
// vary.
HookOverlay overlay(std::uint64_t start, std::uint64_t end, HookStyle style) {
  return {"HOOK", start, end, std::nullopt, style};
}

TEST(CameraFilterTest, TheFrameMovesCloserBetweenPairsOfRetainedCutPoints) {
  // Three 3 s cuts join at 3 s and 6 s of 9 s. These two points form one pair, and the zoom rises
  // by 0.07 between them.
  EXPECT_EQ(build_camera_filter(render_request({cut("a", 0, 3000), cut("a", 5000, 8000), cut("b", 0, 3000)}), {}),
            camera("1+0.07*(between(t,3.000,6.000))"));
  // A single cut has no join, so the zoom stays at the constant 1.
  EXPECT_EQ(build_camera_filter(render_request({cut("a", 0, 5000)}), {}), camera("1"));
  // Joins at 3, 4.5 (too close), 6 and 9 s of 15: pairs (3, 6) and (9, 15).
  EXPECT_EQ(build_camera_filter(render_request({cut("a", 0, 3000), cut("a", 10'000, 11'500), cut("a", 20'000, 21'500),
                                                cut("a", 30'000, 33'000), cut("a", 40'000, 46'000)}),
                                {}),
            camera("1+0.07*(between(t,3.000,6.000)+between(t,9.000,15.000))"));
}

TEST(CameraFilterTest, SentenceStartsAreCutPointsUnlessTooCloseToTheEndOrTheLastPoint) {
  // 9 s of cuts; sentences end at "đó." (next word 2.6 s), "không?" (next at
  // 4.6 s: 2 s after the previous point) and "nhé!" (next at 8.5 s: less than
  // a second before the end); "rồi…" ends a sentence with an ellipsis.
  RenderRequest request = render_request({cut("a", 0, 9000)});
  request.analysis = ProjectAnalysis{
      1, {analysed_video("a", {spoken_sentence({{"đó.", 2000, 2400}, {"Bạn", 2600, 2800}, {"không?", 4000, 4400},
                                                {"Mua", 4600, 5000}, {"rồi…", 5500, 5800}, {"Được", 6000, 6400},
                                                {"nhé!", 8000, 8300}, {"Vâng", 8500, 8700}})})}};
  // Sentence starts at 2.6 s and 6.0 s are kept. The one at 4.6 s, 2 s after 2.6, is dropped while
  // 3.4 s is enough, and 8.5 s is dropped for being near the end.
  EXPECT_EQ(build_camera_filter(request, {}), camera("1+0.07*(between(t,2.600,6.000))"));
}

TEST(CameraFilterTest, HooksPushInAndHookAndHighlightStylesShake) {
  RenderRequest request = render_request({cut("a", 0, 20'000)});
  // The shake weight is 0 before the hook starts, then falls linearly from 1 to 0 over 0.35 s. The
  // highlight's shake starts 160 ms after its hook and fades over 0.2 s.
  const std::string hook_envelope = "clip(1-(t-4.000)/0.350,0,1)*gte(t,4.000)";
  const std::string highlight_envelope = "clip(1-(t-10.160)/0.200,0,1)*gte(t,10.160)";
  // Each styled hook adds its own push-in that rises over 0.12 s and eases out over the last 0.25
  // s: 0.140 for hook, 0.120 for price, 0.080 for highlight and cta, none for old_price. Only hook
  // and highlight also shake. The x amplitudes 19.4 and 8.6 pair with y amplitudes 11.7 and 5.2,
  // which are 0.6 of them.
  EXPECT_EQ(build_camera_filter(request, {overlay(4000, 6000, HookStyle::hook), overlay(8000, 9000, HookStyle::old_price),
                                          overlay(10'000, 12'000, HookStyle::highlight),
                                          overlay(13'000, 15'000, HookStyle::price),
                                          overlay(16'000, 18'000, HookStyle::cta)}),
            camera("1+0.140*clip((t-4.000)/0.12,0,1)*clip((6.000-t)/0.25,0,1)"
                   "+0.080*clip((t-10.000)/0.12,0,1)*clip((12.000-t)/0.25,0,1)"
                   "+0.120*clip((t-13.000)/0.12,0,1)*clip((15.000-t)/0.25,0,1)"
                   "+0.080*clip((t-16.000)/0.12,0,1)*clip((18.000-t)/0.25,0,1)",
                   "0+19.4*sin(81.7*(t-4.000))*" + hook_envelope + "+8.6*sin(81.7*(t-10.160))*" + highlight_envelope,
                   "0+11.7*cos(69.1*(t-4.000))*" + hook_envelope + "+5.2*cos(69.1*(t-10.160))*" + highlight_envelope));
}

TEST(HookDuckFilterTest, TheVoiceDipsUnderTheHooksThatGetASound) {
  RenderRequest request = render_request({cut("a", 0, 20'000)});
  const std::vector<HookOverlay> hooks = {overlay(2000, 3800, HookStyle::hook), overlay(5000, 6800, HookStyle::cta),
                                          overlay(12'000, 13'800, HookStyle::price),
                                          overlay(14'000, 15'800, HookStyle::cta)};
  // Each sounded hook ducks the voice by 0.37. The duck ramps in over 80 ms before the hook starts
  // and is fully released 500 ms after the start. min(1, …) keeps overlapping windows from ducking
  // past 0.37. The cta at 14'000 ms, 200 ms after the previous hook ends, gets no window.
  EXPECT_EQ(build_hook_duck_filter(request, hooks),
            "volume='1-0.37*min(1,clip((t-1.920)/0.08,0,1)*clip((2.500-t)/0.25,0,1)"
            "+clip((t-4.920)/0.08,0,1)*clip((5.500-t)/0.25,0,1)"
            "+clip((t-11.920)/0.08,0,1)*clip((12.500-t)/0.25,0,1))':eval=frame");
  // A hook at 50 ms would ramp from -30 ms; that start is clamped to 0.000.
  EXPECT_EQ(build_hook_duck_filter(request, {overlay(50, 1850, HookStyle::hook)}),
            "volume='1-0.37*min(1,clip((t-0.000)/0.08,0,1)*clip((0.550-t)/0.25,0,1))':eval=frame");
}

TEST(HookDuckFilterTest, NoDuckWhenEveryHookIsNearASectionSound) {
  RenderRequest request = render_request({cut("a", 0, 20'000)});
  request.plan.sections = {section_at(2000)};  // its "vut-nhe" cue plays at 1750 ms
  // This hook is close to the section cue at 1750 ms, so it gets no duck. With no window left
  // there is no filter at all, and the same holds for no hooks.
  EXPECT_EQ(build_hook_duck_filter(request, {overlay(2050, 3850, HookStyle::hook)}), std::nullopt);
  EXPECT_EQ(build_hook_duck_filter(request, {}), std::nullopt);
  // The filter still ducks the cta at 5 s, but the hook near the cue gets no window of its own.
  EXPECT_THAT(*build_hook_duck_filter(request, {overlay(2050, 3850, HookStyle::hook), overlay(5000, 6800, HookStyle::cta)}),
              Not(HasSubstr("(t-1.970)")));
}

}  // namespace
}  // namespace clipmora::testing

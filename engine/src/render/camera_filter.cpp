/*
 * Builds a single FFmpeg scale-and-crop filter whose zoom and offsets are per-frame expressions in
 * t. Join and sentence-start times become alternating close-up windows. Each hook overlay adds a
 * push-in and possibly a decaying shake, and everything is summed into one zoom and two shake
 * expressions.
 */
#include "render/camera_filter.h"

#include <algorithm>

#include "render/output_timeline.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

// A retained cut point must be at least 2.5 s after the previous one (the first counts from 0) and
// at least 1 s before the end, so the framing never flips in quick succession.
constexpr std::uint64_t kMinCutSpacingMs = 2500;
constexpr std::uint64_t kMinCutBeforeEndMs = 1000;

// Output times where the framing may change: segment joins and, with an
// analysis, the starts of new sentences inside a segment; sorted, unique.
std::vector<std::uint64_t> cut_candidates(const RenderRequest& request) {
  std::vector<std::uint64_t> candidates;
  for (const auto& cut : place_cuts(request)) {
    // A cut starting at 0 is the start of the video, not a join.
    if (cut.output_start_ms != 0) candidates.push_back(cut.output_start_ms);
  }
  if (const auto mapped = map_segments_to_output(request)) {
    for (const auto& segment : *mapped) {
      for (std::size_t i = 0; i + 1 < segment.words.size(); ++i) {
        if (ends_a_sentence(segment.words[i].text)) {
          // The word after the sentence-ending word, moved from segment time to output time.
          candidates.push_back(segment.output_start_ms + segment.words[i + 1].start_ms);
        }
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

// "between(t,a,b)+..." over consecutive pairs of the retained cut points and
// the end of the cuts: close-up from the first point to the second, and so on.
std::string close_up_intervals(const std::vector<std::uint64_t>& candidates, std::uint64_t total_ms) {
  std::vector<std::uint64_t> points;
  std::uint64_t previous = 0;
  for (std::uint64_t p : candidates) {
    // Example with total 20000 and candidates 1000, 3000, 4000, 9000, 19500: 1000 is too near 0,
    // 3000 is kept, 4000 is too near 3000, 9000 is kept, and 19500 is within 1 s of the end. That
    // gives one close-up window from 3000 to 9000 ms, and 20000 stays unpaired.
    if (saturating_difference(total_ms, p) >= kMinCutBeforeEndMs && p > previous && p - previous >= kMinCutSpacingMs) {
      points.push_back(p);
      previous = p;
    }
  }
  // Appending the end lets an odd number of retained points close their last window at total_ms.
  // Stepping by two below then makes every other span a close-up.
  points.push_back(total_ms);
  std::string intervals;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    if (!intervals.empty()) intervals.push_back('+');
    intervals += "between(t," + seconds_text(points[i]) + "," + seconds_text(points[i + 1]) + ")";
  }
  return intervals;
}

}  // namespace

CameraMove camera_move_for(const HookOverlay& overlay) {
  CameraMove move;
  move.zoom_start_ms = overlay.start_ms;
  move.zoom_end_ms = overlay.end_ms;
  switch (overlay.style) {
    case HookStyle::hook:
      move.zoom_amount = 0.14;
      move.shake = true;
      move.shake_start_ms = overlay.start_ms;
      move.shake_length_ms = 350;
      move.shake_strength = 0.018;
      break;
    case HookStyle::highlight:
      move.zoom_amount = 0.08;
      move.shake = true;
      move.shake_start_ms = overlay.start_ms + 160;
      move.shake_length_ms = 200;
      move.shake_strength = 0.008;
      break;
    case HookStyle::price:
      move.zoom_amount = 0.12;
      break;
    case HookStyle::old_price:
      break;
    case HookStyle::cta:
      move.zoom_amount = 0.08;
      break;
  }
  return move;
}

std::string build_camera_filter(const RenderRequest& request, const std::vector<HookOverlay>& overlays) {
  std::string zoom = "1";
  if (const auto intervals = close_up_intervals(cut_candidates(request), total_cut_ms(request));
      !intervals.empty()) {
    // Adds a flat 7% while t lies inside a close-up window.
    zoom += "+0.07*(" + intervals + ")";
  }
  std::string shake_x = "0";
  std::string shake_y = "0";
  for (const auto& overlay : overlays) {
    const CameraMove move = camera_move_for(overlay);
    if (move.zoom_amount > 0) {
      // Ramps in over 0.12 s from the zoom start and out over the last 0.25 s before the zoom end;
      // each clip factor stays within 0..1.
      zoom += "+" + fixed_decimals_text(move.zoom_amount, 3) + "*clip((t-" + seconds_text(move.zoom_start_ms) +
              ")/0.12,0,1)*clip((" + seconds_text(move.zoom_end_ms) + "-t)/0.25,0,1)";
    }
    if (move.shake) {
      const std::string start = seconds_text(move.shake_start_ms);
      // Falls linearly from 1 at the shake start to 0 after shake_length_ms, and gte keeps it at 0
      // before the start.
      const std::string envelope =
          "clip(1-(t-" + start + ")/" + seconds_text(move.shake_length_ms) + ",0,1)*gte(t," + start + ")";
      // The shake is in pixels of the frame width. For example, a width of 1080 with a "hook"
      // gives 19.4 across and 11.7 down.
      const double strength = request.width * move.shake_strength;
      shake_x += "+" + fixed_decimals_text(strength, 1) + "*sin(81.7*(t-" + start + "))*" + envelope;
      shake_y += "+" + fixed_decimals_text(0.6 * strength, 1) + "*cos(69.1*(t-" + start + "))*" + envelope;
    }
  }

  const std::string width = std::to_string(request.width);
  const std::string height = std::to_string(request.height);
  // The scaled size is forced even. The crop restores the frame size, centred horizontally and
  // placed 40% down the spare height, with shake offsets clamped so the crop stays inside the
  // scaled picture.
  return "scale=w='2*trunc(" + width + "*(" + zoom + ")/2)':h='2*trunc(" + height + "*(" + zoom +
         ")/2)':eval=frame,crop=" + width + ":" + height + ":x='clip((iw-ow)/2+(" + shake_x +
         "),0,iw-ow)':y='clip((ih-oh)*0.4+(" + shake_y + "),0,ih-oh)',setsar=1";
}

}  // namespace clipmora

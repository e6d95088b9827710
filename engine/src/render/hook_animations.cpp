/*
 * Builds the ASS dialogue lines for one hook overlay. write_hook_events computes a HookGeometry
 * from the text length and the frame, then dispatches on the style to a writer that appends text
 * lines and vector drawings. The price and cta writers share write_sparkle_burst, and all drawings
 * go through drawing_path and coordinate, so every number is rounded the same way. Layers order
 * the pieces: burst and glow at 1, text at 2, sparkles and strike bar at 3, flash at 4.
 */
#include "render/hook_animations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/utf8_text.h"
#include "render/ass_text.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

std::string coordinate(double value) { return std::to_string(nearest_coordinate(value)); }

// Anchors the text at its bottom centre (\an2) on the baseline.
std::string position_tags(const HookGeometry& geometry) {
  return "\\an2\\pos(" + coordinate(geometry.centre_x) + "," + coordinate(geometry.baseline_y) + ")\\fs" +
         std::to_string(geometry.font_size);
}

// Draws a closed rectangle from the drawing's origin in \p1 mode; the line's \pos or \an7 places
// that origin.
std::string rectangle_path(const std::string& width, const std::string& height) {
  return "m 0 0 l " + width + " 0 " + width + " " + height + " 0 " + height;
}

void write_hook_burst(std::string& out, const HookOverlay& hook, const HookFrame& frame, const HookGeometry& geometry) {
  // The outline is 0.4% of the frame height, but never below 1 pixel.
  const std::uint32_t outline = std::max<std::uint32_t>(1, nearest_size(0.004 * frame.height));
  const double width_sum = 0.07 * frame.width + 0.5 * geometry.box_width;
  // rx is capped at 0.455 of the frame width, so the burst, which is 2·rx wide, spans at most 91%
  // of the frame.
  const double rx = std::isnan(width_sum) ? 0.455 * frame.width : std::min(0.455 * frame.width, width_sum);
  const double ry = 0.035 * frame.height + 0.5 * geometry.block_height;
  std::vector<std::pair<double, double>> points;
  // Thirty-six points sit 10 degrees apart. Odd k use the inner factor 0.78, and even k make
  // spikes whose factor follows k % 3. So k = 0, 2, 4, 6, 8 give 0.91, 1.09, 1.0, 0.91, 1.09.
  for (int k = 0; k < 36; ++k) {
    const double angle = k * std::numbers::pi / 18;
    const double factor = k % 2 == 1 ? 0.78 : 1 + 0.09 * ((k % 3) - 1);
    // Adding 1 before scaling shifts every point into the box 0..2·rx by 0..2·ry, so no coordinate
    // is negative and \an5 centres the shape on the text block.
    points.emplace_back((factor * std::cos(angle) + 1) * rx, (factor * std::sin(angle) + 1) * ry);
  }
  // The burst starts at 10% scale, overshoots to 112% within 140 ms and settles at 100% by 220 ms,
  // tilted 3 degrees.
  write_dialogue_line(out, 1, hook.start_ms, hook.end_ms, "Fx",
                      "{\\an5\\pos(" + coordinate(geometry.centre_x) + "," + coordinate(geometry.block_centre_y) +
                          ")\\p1\\1c&H1E28E6&\\3c&H00D7FF&\\bord" + std::to_string(outline) +
                          "\\frz-3\\fscx10\\fscy10\\t(0,140,\\fscx112\\fscy112)\\t(140,220,\\fscx100\\fscy100)"
                          "\\fad(0,150)}" +
                          drawing_path(points) + "{\\p0}");
}

void write_main_hook(std::string& out, const HookOverlay& hook, const HookFrame& frame, const HookGeometry& geometry) {
  write_hook_burst(out, hook, frame, geometry);
  write_dialogue_line(out, 2, hook.start_ms, hook.end_ms, "HookMain",
                      "{" + position_tags(geometry) +
                          "\\fad(40,150)\\fscx175\\fscy175\\t(0,110,\\fscx100\\fscy100)\\t(110,150,\\frz-4)"
                          "\\t(150,190,\\frz3)\\t(190,230,\\frz0)}" +
                          hook.text);
  // Adds a white full-frame flash anchored top-left at 0,0. It fades from partial to full
  // transparency over its 170 ms life, on layer 4 above all else.
  write_dialogue_line(out, 4, hook.start_ms, hook.start_ms + 170, "Fx",
                      "{\\an7\\pos(0,0)\\p1\\1c&HFFFFFF&\\alpha&H50&\\t(0,170,\\alpha&HFF&)}" +
                          rectangle_path(std::to_string(frame.width), std::to_string(frame.height)) + "{\\p0}");
}

void write_highlight(std::string& out, const HookOverlay& hook, const HookFrame& frame, const HookGeometry& geometry) {
  const std::string baseline = coordinate(geometry.baseline_y);
  // The text slides in from one frame width left of centre, arrives after 160 ms, then pulses to
  // 108%.
  write_dialogue_line(out, 2, hook.start_ms, hook.end_ms, "HookHighlight",
                      "{\\an2\\move(" + coordinate(geometry.centre_x - frame.width) + "," + baseline + "," +
                          coordinate(geometry.centre_x) + "," + baseline + ",0,160)\\fs" +
                          std::to_string(geometry.font_size) +
                          "\\fad(0,150)\\t(160,220,\\fscx108\\fscy108)\\t(220,300,\\fscx100\\fscy100)}" + hook.text);
}

void write_price(std::string& out, const HookOverlay& hook, const HookFrame& frame, const HookGeometry& geometry) {
  const std::string entrance =
      "\\fad(40,150)\\fscx40\\fscy40\\t(0,150,\\fscx115\\fscy115)\\t(150,260,\\fscx100\\fscy100)";
  // For a 1920-pixel-high frame, 0.012 × 1920 = 23.04 and 0.008 × 1920 = 15.36, so the outline and
  // blur come out near 23 and 15.
  const std::uint32_t glow = std::max<std::uint32_t>(1, nearest_size(0.012 * frame.height));
  const std::uint32_t blur = std::max<std::uint32_t>(1, nearest_size(0.008 * frame.height));
  // The glow copy has a fully transparent fill (\1a&HFF&), which leaves only its wide blurred
  // outline. The plain copy on layer 2 draws over it with the same entrance, so both scale
  // together.
  write_dialogue_line(out, 1, hook.start_ms, hook.end_ms, "HookPrice",
                      "{" + position_tags(geometry) + entrance + "\\1a&HFF&\\3c&H0040FF&\\bord" +
                          std::to_string(glow) + "\\blur" + std::to_string(blur) + "}" + hook.text);
  write_dialogue_line(out, 2, hook.start_ms, hook.end_ms, "HookPrice",
                      "{" + position_tags(geometry) + entrance + "}" + hook.text);
  write_sparkle_burst(out, hook.start_ms, frame, geometry, "&H00E1FF&", "&HFFFFFF&");
}

void write_old_price(std::string& out, const HookOverlay& hook, const HookFrame& frame, const HookGeometry& geometry) {
  // The text fades to alpha 70 between 560 and 760 ms, after the strike bar has been drawn across
  // it.
  write_dialogue_line(out, 2, hook.start_ms, hook.end_ms, "HookOldPrice",
                      "{" + position_tags(geometry) +
                          "\\fad(40,150)\\fscx60\\fscy60\\t(0,140,\\fscx100\\fscy100)\\t(560,760,\\1a&H70&\\3a&H70&)}" +
                          hook.text);
  // The bar is 8% wider than the text but no wider than the usable width. The clip edges below
  // reach 10 pixels past each end of the bar.
  const double bar_width = std::min(1.08 * geometry.box_width, geometry.usable_width);
  const double bar_height = 0.13 * geometry.font_size;
  const double x1 = geometry.centre_x - 0.5 * bar_width - 10;
  const double x2 = geometry.centre_x + 0.5 * bar_width + 10;
  const std::string height = std::to_string(frame.height);
  // The clip starts one pixel wide at x1 and widens to x2 between 300 and 540 ms, wiping the
  // tilted bar in from left to right. For example, centre 540 and a bar of 432 give x1 = 314 and
  // x2 = 766.
  write_dialogue_line(out, 3, hook.start_ms, hook.end_ms, "Fx",
                      "{\\an5\\pos(" + coordinate(geometry.centre_x) + "," + coordinate(geometry.block_centre_y) +
                          ")\\p1\\1c&H1E1EE6&\\3c&HFFFFFF&\\bord2\\frz-4\\fad(0,150)\\clip(" + coordinate(x1) + ",0," +
                          coordinate(x1 + 1) + "," + height + ")\\t(300,540,\\clip(" + coordinate(x1) + ",0," +
                          coordinate(x2) + "," + height + "))}" +
                          rectangle_path(coordinate(bar_width), coordinate(bar_height)) + "{\\p0}");
}

void write_call_to_action(std::string& out, const HookOverlay& hook, const HookFrame& frame,
                          const HookGeometry& geometry) {
  write_dialogue_line(out, 2, hook.start_ms, hook.end_ms, "HookCta",
                      "{" + position_tags(geometry) +
                          "\\fad(60,150)\\fscx60\\fscy60\\t(0,170,\\fscx108\\fscy108)\\t(170,280,\\fscx100\\fscy100)}" +
                          hook.text);
  write_sparkle_burst(out, hook.start_ms, frame, geometry, "&H00D7FF&", "&HFFFFFF&");
}

}  // namespace

HookGeometry hook_geometry(std::string_view text, const HookFrame& frame) {
  const std::size_t characters = utf8_character_count(text);
  // Shorter texts get larger type. Texts of at most 10 characters use 7.2% of the frame height, up
  // to 16 use 6%, and longer ones use 4.8%.
  const double factor = characters <= 10 ? 0.072 : characters <= 16 ? 0.06 : 0.048;
  HookGeometry geometry;
  geometry.font_size = std::max<std::uint32_t>(1, nearest_size(factor * frame.height));
  // Sizes below 24 are raised to 24.
  if (geometry.font_size < 25) geometry.font_size = 24;
  geometry.usable_width = static_cast<double>(frame.width) - 2.0 * frame.side_margin;
  // The width estimate takes each character as 0.64 of the font size. For a 1080×1920 frame with a
  // 65-pixel side margin and 8 characters: size about 138, text width 8 × 138 × 0.64 = 706.56
  // against a usable 950, so one line and a block height of 138 × 1.18 = 162.84.
  const double text_width = characters * geometry.font_size * 0.64;
  const double lines = std::max(1.0, std::ceil(text_width / geometry.usable_width));
  // Wrapped text is taken to fill 92% of the usable width.
  geometry.box_width = lines > 1 ? 0.92 * geometry.usable_width : text_width;
  geometry.block_height = lines * geometry.font_size * 1.18;
  geometry.centre_x = 0.5 * frame.width;
  geometry.baseline_y = static_cast<double>(frame.height) - frame.bottom_margin;
  // The block centre sits half the block height above the baseline, because the text is
  // bottom-anchored there.
  geometry.block_centre_y = geometry.baseline_y - 0.5 * geometry.block_height;
  return geometry;
}

std::string drawing_path(const std::vector<std::pair<double, double>>& points) {
  // Returns an empty string for no points; a single point gives "m x y l" with no line targets.
  if (points.empty()) return {};
  std::string path = "m " + coordinate(points[0].first) + " " + coordinate(points[0].second) + " l";
  for (std::size_t i = 1; i < points.size(); ++i) {
    path += " " + coordinate(points[i].first) + " " + coordinate(points[i].second);
  }
  return path;
}

void write_sparkle_burst(std::string& out, std::uint64_t start_ms, const HookFrame& frame,
                         const HookGeometry& geometry, std::string_view first_colour, std::string_view second_colour) {
  const double rx = 0.06 * frame.width + 0.5 * geometry.box_width;
  const double ry = 0.04 * frame.height + 0.5 * geometry.block_height;
  const std::string from = coordinate(geometry.centre_x) + "," + coordinate(geometry.block_centre_y);
  // Ten stars sit 36 degrees apart, turned by 0.26 radians. i % 3 sets the reach (0.75, 0.875 or
  // 1.0 of the radii) and the size (1.3%, 1.8% or 2.3% of the frame height).
  for (int i = 0; i < 10; ++i) {
    const int m = i % 3;
    const double angle = i * 2 * std::numbers::pi / 10 + 0.26;
    const double reach = 0.75 + 0.125 * m;
    const double target_x = geometry.centre_x + std::cos(angle) * rx * reach;
    const double target_y = geometry.block_centre_y + std::sin(angle) * ry * reach;
    const double s = (0.013 + 0.005 * m) * frame.height;
    // Eight points inside a 2s square trace a four-pointed star with its tips at the middle of
    // each side.
    const std::string star = drawing_path({{s, 0},
                                           {1.22 * s, 0.78 * s},
                                           {2 * s, s},
                                           {1.22 * s, 1.22 * s},
                                           {s, 2 * s},
                                           {0.78 * s, 1.22 * s},
                                           {0, s},
                                           {0.78 * s, 0.78 * s}});
    // Each star flies from the block centre to its target in 450 ms, spins 200 degrees over 600 ms
    // and fades out over the last 300 ms of its 750 ms life.
    write_dialogue_line(out, 3, start_ms, start_ms + 750, "Fx",
                        "{\\an5\\move(" + from + "," + coordinate(target_x) + "," + coordinate(target_y) +
                            ",0,450)\\p1\\1c" + std::string(i % 2 == 0 ? first_colour : second_colour) +
                            "\\blur1\\fad(0,300)\\t(0,600,\\frz200)}" + star + "{\\p0}");
  }
}

void write_hook_events(std::string& out, const HookOverlay& hook, const HookFrame& frame) {
  const HookGeometry geometry = hook_geometry(hook.text, frame);
  // Each of the five styles has its own case; a value outside them appends nothing.
  switch (hook.style) {
    case HookStyle::hook:
      write_main_hook(out, hook, frame, geometry);
      break;
    case HookStyle::highlight:
      write_highlight(out, hook, frame, geometry);
      break;
    case HookStyle::price:
      write_price(out, hook, frame, geometry);
      break;
    case HookStyle::old_price:
      write_old_price(out, hook, frame, geometry);
      break;
    case HookStyle::cta:
      write_call_to_action(out, hook, frame, geometry);
      break;
  }
}

}  // namespace clipmora

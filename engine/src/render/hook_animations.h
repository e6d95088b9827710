#pragma once

// The animated caption events of a hook: every hook style has its own
// entrance, and some add vector drawings in the `Fx` style (a spiky burst
// behind a "hook", a white flash over the frame, sparkle stars flying out of
// a price or a call to action, a red strike bar drawn across an old price).
// Coordinates without decimals are rounded halves to even.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/sound_cues.h"

namespace clipmora {

// The frame and the hook margins of the caption file.
struct HookFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t side_margin = 0;    // nearest(0.06 x width)
  std::uint32_t bottom_margin = 0;  // max(1, nearest(0.31 x height))
};

// Where and how large one hook's text is drawn.
struct HookGeometry {
  std::uint32_t font_size = 0;
  double usable_width = 0;  // the frame width inside the side margins
  double box_width = 0;     // the estimated width of the text block
  double block_height = 0;
  double centre_x = 0;
  double baseline_y = 0;
  double block_centre_y = 0;
};

HookGeometry hook_geometry(std::string_view text, const HookFrame& frame);

// "m x y l x y x y ...": move to the first point, lines through the others.
std::string drawing_path(const std::vector<std::pair<double, double>>& points);

// Appends ten sparkle events (layer 3, `Fx`, from `start_ms` for 750 ms)
// flying outwards from the text block, alternating the two colours.
void write_sparkle_burst(std::string& out, std::uint64_t start_ms, const HookFrame& frame,
                         const HookGeometry& geometry, std::string_view first_colour, std::string_view second_colour);

// Appends the hook's events in drawing order: "hook" 3, "highlight" 1,
// "price" 12, "old-price" 2, "cta" 11.
void write_hook_events(std::string& out, const HookOverlay& hook, const HookFrame& frame);

}  // namespace clipmora

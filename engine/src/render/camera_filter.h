#pragma once

// Movement in the picture of a talking-head clip: the frame switches between
// the normal framing and a slightly closer one at natural cut points (where
// two kept segments join, where a new sentence starts), pushes in while a
// hook is on screen, and shakes briefly under "hook" and "highlight" hooks.
// The result is one FFmpeg filter (scale by a per-frame zoom, crop back to the
// frame size) for the joined video, before captions are drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/render_request.h"
#include "render/sound_cues.h"

namespace clipmora {

// The camera's answer to one hook overlay.
struct CameraMove {
  std::uint64_t zoom_start_ms = 0;  // the overlay's start
  std::uint64_t zoom_end_ms = 0;    // the overlay's end
  double zoom_amount = 0;           // fraction of the frame; 0 for no push-in
  bool shake = false;
  std::uint64_t shake_start_ms = 0;
  std::uint64_t shake_length_ms = 0;
  double shake_strength = 0;  // fraction of the frame width
};

CameraMove camera_move_for(const HookOverlay& overlay);

// The filter text; with nothing to move its expressions are "1", "0", "0".
std::string build_camera_filter(const RenderRequest& request, const std::vector<HookOverlay>& overlays);

}  // namespace clipmora

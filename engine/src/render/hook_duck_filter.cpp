/*
 * Builds an FFmpeg volume filter that lowers the sound under each hook chosen by
 * select_hook_sound_times; it gives none when no hook is chosen.
 */
#include "render/hook_duck_filter.h"

#include "render/render_numbers.h"

namespace clipmora {

std::optional<std::string> build_hook_duck_filter(const RenderRequest& request,
                                                  const std::vector<HookOverlay>& overlays) {
  const auto chosen = select_hook_sound_times(overlays, place_section_cues(request));
  if (chosen.empty()) return std::nullopt;
  std::string pulses;
  for (const auto& hook : chosen) {
    if (!pulses.empty()) pulses.push_back('+');
    // Each pulse rises from 0 to 1 over the 80 ms before the hook and holds until 250 ms after it.
    // It then falls to 0 at 500 ms, so a hook at 2000 ms ducks from 1.92 s to 2.5 s.
    pulses += "clip((t-" + seconds_text(saturating_difference(hook.start_ms, 80)) + ")/0.08,0,1)*clip((" +
              seconds_text(hook.start_ms + 500) + "-t)/0.25,0,1)";
  }
  // min caps overlapping pulses at 1, so the volume never drops below 0.63, and eval=frame
  // re-evaluates the expression every frame.
  return "volume='1-0.37*min(1," + pulses + ")':eval=frame";
}

}  // namespace clipmora

#pragma once

// The voice lowered briefly under each hook sound: a per-frame volume filter
// appended to the voice chain, pulsing down to 63 % from 80 ms before each
// hook that gets a sound (the same hooks as the hook sound cues) to 500 ms
// after it.

#include <optional>
#include <string>
#include <vector>

#include "formats/render_request.h"
#include "render/sound_cues.h"

namespace clipmora {

// The filter text, or none when no hook gets a sound.
std::optional<std::string> build_hook_duck_filter(const RenderRequest& request, const std::vector<HookOverlay>& overlays);

}  // namespace clipmora

#pragma once

// The one caption file of a render, in the ASS format ("v4.00+") that FFmpeg's
// `ass` filter draws: the script header with all eleven styles, then the
// spoken-word subtitles (layer 0), the animated hooks (layers 1 to 4) and the
// end card (layers 6 and 7). Its play resolution is the output frame size, so
// every number in it is an output pixel. Fonts: "Segoe UI", "Segoe UI Black"
// and "Arial"; where they are missing the renderer's font lookup substitutes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/render_request.h"
#include "render/sound_cues.h"

namespace clipmora {

// Every size and position of the file, from the frame size.
struct CaptionGeometry {
  std::uint32_t subtitle_size = 0;
  std::uint32_t subtitle_outline = 0;
  std::uint32_t side_margin = 0;
  std::uint32_t bottom_margin = 0;
  std::uint32_t hook_size = 0;
  std::uint32_t hook_outline = 0;
  std::uint32_t hook_box = 0;
  std::uint32_t hook_side_margin = 0;
  std::uint32_t hook_bottom_margin = 0;
  std::uint32_t title_size = 0;
  std::uint32_t card_outline = 0;
  std::uint32_t phone_size = 0;
  std::uint32_t card_text_size = 0;

  bool operator==(const CaptionGeometry&) const = default;
};

CaptionGeometry caption_geometry(std::uint32_t width, std::uint32_t height);

// Whether the render shows its end card: the option is on and the card has
// text in at least one of its four lines.
bool end_card_is_active(const RenderRequest& request);

// How long the end card stays on screen after the cuts: its duration held
// within 1500..8000 ms when the render shows it, else 0.
std::uint64_t end_card_time_ms(const RenderRequest& request);

// The whole file text, or none when it would hold no event (no subtitles, no
// hook, no end card). Fails when subtitles are asked for without analysis, or
// no spoken word falls in the chosen segments. Expects a validated plan.
Result<std::optional<std::string>> build_caption_script(const RenderRequest& request,
                                                              const std::vector<HookOverlay>& hooks);

// Appends one end-card line, centred at `vertical_factor` of the frame height,
// fading in over 300 ms; nothing when the line is blank.
void write_end_card_dialogue(std::string& out, std::uint64_t start_ms, std::uint64_t end_ms, std::string_view style,
                             double vertical_factor, std::string_view text, std::uint32_t width, std::uint32_t height);

// Builds the file text and writes it to a new ".subtitles-{uuid}.ass" in the
// folder; gives its path, or none when no file is needed.
Result<std::optional<std::filesystem::path>> write_caption_file(const RenderRequest& request,
                                                                      const std::vector<HookOverlay>& hooks,
                                                                      const std::filesystem::path& folder);

}  // namespace clipmora

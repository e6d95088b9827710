#pragma once

// The plan's big-text hooks and sound effects placed on the output timeline
// (the plan's segments one after another in plan order, each a whole number
// of frames long: place_cuts). A source time is placed through the first
// segment, in plan order, of that source that covers it; a time no segment
// covers is not placed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/edit_plan.h"
#include "formats/render_request.h"
#include "render/output_timeline.h"

namespace clipmora {

// One hook caption ready to draw.
struct HookOverlay {
  std::string text;  // upper case, escaped for the caption file
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::optional<std::string> sound;  // a catalogue id
  HookStyle style = HookStyle::hook;

  bool operator==(const HookOverlay&) const = default;
};

// One sound file on the output timeline.
struct SoundCue {
  std::optional<std::uint64_t> length_ms;  // plays at most this long
  std::string file;                        // relative to the sound folder
  std::uint64_t at_ms = 0;
  double volume = 1.0;
  std::uint64_t skip_ms = 0;  // skipped at the start of the file

  bool operator==(const SoundCue&) const = default;
};

// The plan's hooks as overlays sorted by start, thinned out (1800 ms at
// least between starts) and at least 700 ms long; empty when hooks are not
// burned. Fails when the plan has no hook, or none is left.
Result<std::vector<HookOverlay>> select_hook_overlays(const RenderRequest& request);

// One hook placed on the output timeline (`cuts`: place_cuts of the plan's
// request), or none when no segment covers it.
std::optional<HookOverlay> build_hook_overlay(const EditPlan& plan, const std::vector<PlacedCut>& cuts,
                                              const HookCaption& hook);

// The section cues, then the cues of the hooks that get a sound (with hook
// sounds on), sorted by time (stable).
std::vector<SoundCue> place_sound_cues(const RenderRequest& request, const std::vector<HookOverlay>& hooks);

// One cue per sound layer of every section mark placed at 300 ms or later,
// in section and layer order; an unknown sound id plays "vut-nhe".
std::vector<SoundCue> place_section_cues(const RenderRequest& request);

// The hooks (sorted) that get a sound: none within 350 ms of a section cue;
// from 10 s on, none less than 4 s after the previously chosen hook.
std::vector<HookOverlay> select_hook_sound_times(const std::vector<HookOverlay>& hooks,
                                                 const std::vector<SoundCue>& section_cues);

// The sound a hook of this style plays when it names no known one.
std::string_view default_hook_sound(HookStyle style);

// The cues of one chosen hook, one per layer of its sound (or of its style's
// default sound), at the hook's start.
std::vector<SoundCue> map_sound_cue(const HookOverlay& hook);

// The distinct files of the cues, in order of first appearance.
std::vector<std::string> distinct_cue_files(const std::vector<SoundCue>& cues);

}  // namespace clipmora

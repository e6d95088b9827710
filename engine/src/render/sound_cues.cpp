/*
 * Turns a plan's hook captions and section markers into timed overlays and sound-effect cues on
 * the output timeline. Source times are mapped through the placed cuts. Hooks are sorted, thinned
 * and trimmed, section cues come from the sound catalogue, and hook sounds are added only where
 * they do not crowd section cues or each other. place_sound_cues merges both in time order, and
 * distinct_cue_files lists the files to load.
 */
#include "render/sound_cues.h"

#include <algorithm>

#include "core/utf8_text.h"
#include "render/ass_text.h"
#include "render/render_numbers.h"
#include "render/sound_effect_catalogue.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kMinHookSpacingMs = 1800;
constexpr std::uint64_t kMinHookShownMs = 700;
constexpr std::uint64_t kMinSectionCueMs = 300;
constexpr std::uint64_t kNearSectionCueMs = 350;

struct Placement {
  std::uint64_t output_ms = 0;
  std::uint64_t segment_output_end_ms = 0;
};

// Pairs each cut with the plan segment at the same index; the first segment of the source whose
// [start, end) holds at_ms wins. A segment 10000–20000 placed at output 3000 maps 12500 to 5500.
std::optional<Placement> place_on_output(const EditPlan& plan, const std::vector<PlacedCut>& cuts,
                                         const std::string& source_id, std::uint64_t at_ms) {
  for (std::size_t index = 0; index < cuts.size(); ++index) {
    const EditSegment& segment = plan.segments[index];
    if (segment.source_id == source_id && segment.start_ms <= at_ms && at_ms < segment.end_ms) {
      const PlacedCut& cut = cuts[index];
      return Placement{cut.output_start_ms + (at_ms - segment.start_ms), cut.output_start_ms + cut.duration_ms};
    }
  }
  return std::nullopt;
}

// One cue per layer of the effect placed at `at_ms`.
void append_layer_cues(const SoundEffect& effect, std::uint64_t at_ms, std::vector<SoundCue>& cues) {
  for (const auto& layer : effect.layers) {
    SoundCue cue;
    cue.file = std::string(layer.file);
    cue.volume = layer.volume;
    // at_ms + offsetMs, signed: a layer that would start before 0 starts at 0
    // with its beginning skipped.
    if (layer.offset_ms < 0 && static_cast<std::uint64_t>(-layer.offset_ms) > at_ms) {
      cue.skip_ms = static_cast<std::uint64_t>(-layer.offset_ms) - at_ms;
      cue.at_ms = 0;
    } else {
      cue.at_ms = layer.offset_ms < 0 ? at_ms - static_cast<std::uint64_t>(-layer.offset_ms)
                                      : at_ms + static_cast<std::uint64_t>(layer.offset_ms);
    }
    // The length cap counts from the layer's start, so skipped time comes off it: a max of 1000
    // with a skip of 300 leaves 700.
    if (layer.max_ms) cue.length_ms = saturating_difference(*layer.max_ms, cue.skip_ms);
    cues.push_back(std::move(cue));
  }
}

}  // namespace

std::string_view default_hook_sound(HookStyle style) {
  switch (style) {
    case HookStyle::hook:
      return "dap-manh";
    case HookStyle::highlight:
      return "vut-dap";
    case HookStyle::price:
      return "tien-xu";
    case HookStyle::old_price:
      return "gia-roi";
    case HookStyle::cta:
      return "qua-tang";
  }
  // Reached only for a style value outside the listed cases.
  return "dap-manh";
}

std::optional<HookOverlay> build_hook_overlay(const EditPlan& plan, const std::vector<PlacedCut>& cuts,
                                              const HookCaption& hook) {
  const auto placed = place_on_output(plan, cuts, hook.source_id, hook.at_ms);
  if (!placed) return std::nullopt;
  const std::uint64_t characters = utf8_character_count(hook.text);
  // Shown for 80 ms per character plus 1200, kept within 1800–3000: 5 characters give 1800, 10
  // give 2000, and 30 give 3000.
  const std::uint64_t shown = std::min<std::uint64_t>(std::max<std::uint64_t>(characters * 80 + 1200, 1800), 3000);
  HookOverlay overlay;
  overlay.text = escape_ass_text(upper_case_text(hook.text));
  overlay.start_ms = placed->output_ms;
  overlay.end_ms = std::min(placed->output_ms + shown, placed->segment_output_end_ms);
  // A sound name the catalogue does not know is dropped, so map_sound_cue later uses the style's
  // default.
  if (hook.sound && find_sound_effect(*hook.sound) != nullptr) overlay.sound = hook.sound;
  overlay.style = hook.style;
  return overlay;
}

Result<std::vector<HookOverlay>> select_hook_overlays(const RenderRequest& request) {
  std::vector<HookOverlay> overlays;
  // With burned hooks off, the result is an empty list and succeeds; with them on, a plan without
  // hooks fails.
  if (!request.options.burn_hooks) return overlays;
  if (request.plan.hooks.empty()) {
    return fail("Kế hoạch dựng chưa có phụ đề hook. Bạn cần lập lại kế hoạch dựng để trí tuệ nhân tạo viết hook.");
  }
  const auto cuts = place_cuts(request);
  for (const auto& hook : request.plan.hooks) {
    if (auto overlay = build_hook_overlay(request.plan, cuts, hook)) overlays.push_back(std::move(*overlay));
  }
  std::stable_sort(overlays.begin(), overlays.end(),
                   [](const HookOverlay& a, const HookOverlay& b) { return a.start_ms < b.start_ms; });

  std::vector<HookOverlay> thinned;
  for (auto& overlay : overlays) {
    if (!thinned.empty()) {
      HookOverlay& last = thinned.back();
      // A hook starting under 1800 ms after the last kept one is dropped; otherwise the previous
      // hook is cut to end 60 ms before it. A hook kept at 1000 and ending at 3500 is trimmed to
      // 2940 by a hook at 3000.
      if (overlay.start_ms - last.start_ms < kMinHookSpacingMs) continue;
      last.end_ms = std::min(last.end_ms, saturating_difference(overlay.start_ms, 60));
    }
    thinned.push_back(std::move(overlay));
  }
  // Hooks left shown under 700 ms, by that trimming or by a short cut, are removed after thinning.
  std::erase_if(thinned, [](const HookOverlay& overlay) {
    return saturating_difference(overlay.end_ms, overlay.start_ms) < kMinHookShownMs;
  });
  if (thinned.empty()) return fail("Không có phụ đề hook nào nằm trong các đoạn được chọn.");
  return thinned;
}

std::vector<SoundCue> place_section_cues(const RenderRequest& request) {
  std::vector<SoundCue> cues;
  const auto cuts = place_cuts(request);
  for (const auto& section : request.plan.sections) {
    const auto placed = place_on_output(request.plan, cuts, section.source_id, section.at_ms);
    // Sections outside the cuts, or in the first 300 ms of output, get no cue.
    if (!placed || placed->output_ms < kMinSectionCueMs) continue;
    const SoundEffect* effect = find_sound_effect(section.sound);
    if (effect == nullptr) effect = find_sound_effect("vut-nhe");
    append_layer_cues(*effect, placed->output_ms, cues);
  }
  return cues;
}

std::vector<HookOverlay> select_hook_sound_times(const std::vector<HookOverlay>& hooks,
                                                 const std::vector<SoundCue>& section_cues) {
  std::vector<HookOverlay> chosen;
  for (const auto& hook : hooks) {
    // A hook within 350 ms of any section cue's start, on either side, gets no sound of its own.
    const bool near_section = std::any_of(section_cues.begin(), section_cues.end(), [&](const SoundCue& cue) {
      const std::uint64_t distance = hook.start_ms > cue.at_ms ? hook.start_ms - cue.at_ms : cue.at_ms - hook.start_ms;
      return distance < kNearSectionCueMs;
    });
    if (near_section) continue;
    // From 10 s on, a hook less than 4 s after the last hook that got a sound is skipped.
    if (!chosen.empty() && hook.start_ms >= 10000 &&
        saturating_difference(hook.start_ms, chosen.back().start_ms) < 4000) {
      continue;
    }
    chosen.push_back(hook);
  }
  return chosen;
}

std::vector<SoundCue> map_sound_cue(const HookOverlay& hook) {
  const SoundEffect* effect = hook.sound ? find_sound_effect(*hook.sound) : nullptr;
  if (effect == nullptr) effect = find_sound_effect(default_hook_sound(hook.style));
  std::vector<SoundCue> cues;
  append_layer_cues(*effect, hook.start_ms, cues);
  return cues;
}

std::vector<SoundCue> place_sound_cues(const RenderRequest& request, const std::vector<HookOverlay>& hooks) {
  // Section cues are added first, so the stable sort keeps them ahead of hook cues at the same
  // time.
  std::vector<SoundCue> cues = place_section_cues(request);
  if (request.options.hook_sounds) {
    const auto chosen = select_hook_sound_times(hooks, cues);
    for (const auto& hook : chosen) {
      auto hook_cues = map_sound_cue(hook);
      cues.insert(cues.end(), std::make_move_iterator(hook_cues.begin()), std::make_move_iterator(hook_cues.end()));
    }
  }
  std::stable_sort(cues.begin(), cues.end(), [](const SoundCue& a, const SoundCue& b) { return a.at_ms < b.at_ms; });
  return cues;
}

std::vector<std::string> distinct_cue_files(const std::vector<SoundCue>& cues) {
  std::vector<std::string> files;
  for (const auto& cue : cues) {
    // Keeps first-seen order, so a file used by several cues appears once.
    if (std::find(files.begin(), files.end(), cue.file) == files.end()) files.push_back(cue.file);
  }
  return files;
}

}  // namespace clipmora

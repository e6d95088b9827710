#pragma once

// The model's edit-planning answer ("ke-hoach.json": sections, hooks and
// keywords) turned into an edit plan. The model never chooses cut points:
// the cuts come from the recognised speech (all of it kept, long silences
// trimmed on request). Every section and hook is tied to a sentence of a
// video and placed on its words; proposals outside the cuts are dropped,
// unknown sounds and styles replaced by defaults, and the plan must pass
// the plan checks.

#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/edit_plan.h"

namespace clipmora {

// The cuts of one video, in time order: one cut per stretch of speech
// (spans further apart than 1000 ms end a stretch when `remove_silence`),
// 250 ms kept before and after, the first one from 0 when speech starts in
// the first second and the last one to the end when speech ends in the last
// second; without `remove_silence` the whole video; a video without
// sentences is kept whole.
std::vector<EditSegment> plan_cuts(const AnalyzedSource& video, bool remove_silence);

// The video a reference of the answer names (trimmed, without leading
// "videos/" and trailing "/"): the first whose folder name, name or id is
// exactly that; else the only video of a one-video project; else none.
const AnalyzedSource* resolve_plan_video_reference(const std::vector<AnalyzedSource>& videos,
                                                   std::string_view reference);

// Where the phrase is said in the sentence: the start of the first run of
// the sentence's words whose keys are the phrase's, else of the first word
// whose key is the phrase's first; none when neither is found.
std::optional<std::uint64_t> find_hook_phrase(const TranscriptSegment& sentence, std::string_view phrase);

// The plan of the answer for the videos (with their final sentence texts),
// or the first reason the answer is refused.
Result<EditPlan> parse_ai_plan_reply(std::string_view reply, const std::vector<AnalyzedSource>& videos,
                                           bool remove_silence);

}  // namespace clipmora

#pragma once

// The output timeline: the plan's kept segments played one after another in
// plan order, each with the spoken words that fall inside it. Sentences too
// fast to be real speech and filler words are left out, so that neither the
// captions nor the camera react to them.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/render_request.h"
#include "formats/transcript_records.h"
#include "render/word_timing.h"

namespace clipmora {

// One kept segment on the output timeline.
struct MappedSegment {
  std::uint64_t output_start_ms = 0;
  std::uint64_t duration_ms = 0;
  // Times relative to the segment's own start (add output_start_ms for
  // output time); an end never passes the segment's end.
  std::vector<TimedWord> words;

  bool operator==(const MappedSegment&) const = default;
};

// The length of the output timeline: the sum of the cuts' lengths.
std::uint64_t total_cut_ms(const EditPlan& plan);

// The timed words of one transcript sentence, on the source's clock; none
// when it holds more than 40 visible characters per second.
std::optional<std::vector<TimedWord>> timed_words_of_segment(const TranscriptSegment& segment);

// One MappedSegment per plan segment, in plan order; none when the request
// carries no analysis. Expects a validated plan (every segment ends after it
// starts).
std::optional<std::vector<MappedSegment>> map_segments_to_output(const RenderRequest& request);

}  // namespace clipmora

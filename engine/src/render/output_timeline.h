#pragma once

// The output timeline: the plan's kept segments played one after another in
// plan order, each a whole number of output frames long, each with the
// spoken words that fall inside it. Sentences too fast to be real speech and
// filler words are left out, so that neither the captions nor the camera
// react to them.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/render_request.h"
#include "formats/transcript_records.h"
#include "render/word_timing.h"

namespace clipmora {

// One kept segment on the output timeline, where place_cuts puts it.
struct MappedSegment {
  std::uint64_t output_start_ms = 0;
  std::uint64_t duration_ms = 0;
  // Times relative to the segment's own start (add output_start_ms for
  // output time); an end never passes the segment's end.
  std::vector<TimedWord> words;

  bool operator==(const MappedSegment&) const = default;
};

// The output frame rate: the request's `fps`, else the rounded frame rate of
// the first segment's analysed source when it is 1 to 29, else 30.
std::uint32_t output_frame_rate(const RenderRequest& request);

// The whole number of output frames that a cut of `cut_ms` becomes at
// `frame_rate` (1 or more): the nearest, halves up, and one at least. The
// render trims every cut's picture and sound to exactly this many frames and
// everything on the output timeline is placed by it, so that captions, hooks,
// sounds, the camera and the length of the video agree also when cuts are
// not whole frames (FFmpeg would round each cut up to whole frames on its own).
std::uint64_t cut_frame_count(std::uint64_t cut_ms, std::uint32_t frame_rate);

// One plan segment on the output timeline.
struct PlacedCut {
  std::uint64_t frames = 0;  // cut_frame_count of its length
  // The frames of the cuts before it in milliseconds (the nearest, halves up).
  std::uint64_t output_start_ms = 0;
  std::uint64_t duration_ms = 0;  // to the start of the next cut

  bool operator==(const PlacedCut&) const = default;
};

// Every plan segment in plan order, at the output frame rate of the request.
std::vector<PlacedCut> place_cuts(const RenderRequest& request);

// The length of the output timeline: where the last cut ends.
std::uint64_t total_cut_ms(const RenderRequest& request);

// The timed words of one transcript sentence, on the source's clock; none
// when it holds more than 40 visible characters per second.
std::optional<std::vector<TimedWord>> timed_words_of_segment(const TranscriptSegment& segment);

// One MappedSegment per plan segment, in plan order; none when the request
// carries no analysis. Expects a validated plan (every segment ends after it
// starts).
std::optional<std::vector<MappedSegment>> map_segments_to_output(const RenderRequest& request);

}  // namespace clipmora

#pragma once

// Small render requests for the tests of the render's building blocks: plans
// of a few cuts, transcripts whose written words are the recognised ones, and
// hooks and section marks at given source times.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/render_request.h"

namespace clipmora::testing {

struct SpokenWord {
  std::string text;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

// A recognised word (probability 1).
TranscriptWord recognised(std::string text, std::uint64_t start_ms, std::uint64_t end_ms);

// A sentence from `start_ms` to `end_ms` written `text`, with these recognised words.
TranscriptSegment sentence(std::uint64_t start_ms, std::uint64_t end_ms, std::string text,
                           std::vector<TranscriptWord> words = {});

// A sentence spoken exactly as written: its text is the words joined by
// spaces, its span from the first word's start to the last word's end.
TranscriptSegment spoken_sentence(const std::vector<SpokenWord>& words);

// An analysed video of this id with these sentences.
AnalyzedSource analysed_video(std::string id, std::vector<TranscriptSegment> sentences);

EditSegment cut(std::string source_id, std::uint64_t start_ms, std::uint64_t end_ms);

HookCaption hook_at(std::uint64_t at_ms, std::string text, HookStyle style = HookStyle::hook,
                    std::optional<std::string> sound = std::nullopt, std::string source_id = "a");

SectionMark section_at(std::uint64_t at_ms, std::string sound = "vut-nhe", std::string source_id = "a");

// A 1080 x 1920 request with these cuts, every option off (no hooks, no
// subtitles, no sounds, no camera, no end card) and no analysis; the plan
// names the sources "a" and "b" (60 s each).
RenderRequest render_request(std::vector<EditSegment> cuts);

}  // namespace clipmora::testing

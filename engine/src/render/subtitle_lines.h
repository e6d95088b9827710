#pragma once

// Burned-in subtitles: the spoken words of every cut gathered into short
// caption groups (broken at pauses and punctuation, limited in words,
// characters and duration, never cut inside a keyword phrase because of a
// limit), each on one line or two balanced lines, shown word by word: one
// event per word span, the spoken word filled gold, keyword words upper-cased
// with a thick red outline.

#include <cstdint>
#include <string>
#include <vector>

#include "render/output_timeline.h"
#include "render/word_timing.h"

namespace clipmora {

// One subtitle event on the output timeline; `text` holds its override tags.
struct CaptionEntry {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;

  bool operator==(const CaptionEntry&) const = default;
};

// The events cut by cut, group by group, span by span; possibly empty.
std::vector<CaptionEntry> build_subtitle_events(const std::vector<MappedSegment>& segments,
                                                const std::vector<KeywordPhrase>& phrases,
                                                std::uint32_t frame_height);

}  // namespace clipmora

#pragma once

// The written words of a transcript sentence with their own times, and the
// keyword phrases of a plan found in word lists. A sentence's text may have
// been corrected since recognition; its written words take the times of the
// recognised words they line up with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/transcript_records.h"

namespace clipmora {

// One written word, exactly as written (punctuation and letter case kept),
// with its time span.
struct TimedWord {
  std::string text;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;

  bool operator==(const TimedWord&) const = default;
};

// The word keys (trim_word_edges) of one keyword, in order; never empty.
using KeywordPhrase = std::vector<std::string>;

// Whether a written word closes a sentence: it ends with ".", "?", "!" or
// "…" (U+2026).
bool ends_a_sentence(std::string_view word);

// One TimedWord per white-space-separated word of the sentence's text, in
// text order, on the transcript's clock; empty when the text has no word or
// the sentence does not end after it starts. Starts never decrease and stay
// inside the sentence; a word may end after the next one starts.
std::vector<TimedWord> assign_word_times(const TranscriptSegment& segment);

// The keyword as a phrase of word keys; none when it has no word, or when
// any of its words is only punctuation (the keyword is dropped whole).
std::optional<KeywordPhrase> caption_word_key(std::string_view keyword);

// For every word, the length in words of the longest phrase that starts
// there (0 for none). Only the words' texts are read.
std::vector<std::size_t> mark_keyword_runs(std::span<const TimedWord> words, const std::vector<KeywordPhrase>& phrases);

}  // namespace clipmora

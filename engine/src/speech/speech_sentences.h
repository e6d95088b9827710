#pragma once

// Sentences of one decoded segment: its words grouped at sentence-ending
// punctuation, long groups split, and the rule that tells invented sentences.

#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/transcript_records.h"

namespace clipmora {

// The sentences of one segment's kept words, in order. Each sentence's text is
// its words' texts joined with single spaces; it starts at its first word's
// start and ends at max(that start, its last word's end). Ids stay 0: the
// recognition run numbers the sentences it keeps.
std::vector<TranscriptSegment> group_sentences(const std::vector<TranscriptWord>& words);

// A group of words split in two, recursively, while it is too long: 17 words
// or more within 6 seconds, or 6 words or more over a longer time.
std::vector<std::vector<TranscriptWord>> split_long_sentence(const std::vector<TranscriptWord>& words);

// More than 40 visible characters per second (the duration counting as at
// least 1 ms): too fast to be real speech, so the sentence was invented.
bool is_spoken_too_fast(std::string_view text, std::uint64_t start_ms, std::uint64_t end_ms);

}  // namespace clipmora

#pragma once

// Turning decoded chunks into the sentences of a transcript: words, then
// sentences, dropping the sentences spoken too fast to be real.

#include <vector>

#include "formats/transcript_records.h"
#include "speech/chunk_decoder.h"
#include "speech/speech_recognition.h"

namespace clipmora {

// Appends the sentences of one chunk result to `kept`. Each kept sentence
// gets as id the number of sentences kept before it; a dropped sentence is
// reported through `progress` and takes no id.
void append_chunk_sentences(const ChunkResult& result, std::vector<TranscriptSegment>& kept,
                            const SpeechProgressHook& progress);

}  // namespace clipmora

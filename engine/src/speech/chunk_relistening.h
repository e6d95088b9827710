#pragma once

// Recognising one chunk: a chunk of 8 seconds or more that came back with
// fewer than 3 visible characters per second of detected speech is split at
// its quietest moment near the middle and each half is heard again (at most
// two levels deep); the halves replace the first attempt only when together
// they hold more visible characters.

#include <functional>
#include <vector>

#include "core/result.h"
#include "speech/chunk_decoder.h"
#include "speech/speech_chunks.h"
#include "speech/speech_frames.h"
#include "speech/speech_recognition.h"

namespace clipmora {

// Decodes the audio from `start` to `end` seconds.
using ChunkDecodeFunction = std::function<Result<ChunkResult>(float start, float end)>;

// The results of the chunk in time order; the first failing decode ends it
// with its message. `depth` is 0 for a planned chunk.
Result<std::vector<ChunkResult>> recognize_chunk(const ChunkDecodeFunction& decode,
                                                       const SpeechProbabilities& probabilities, SpeechSpan span,
                                                       int depth, const SpeechProgressHook& progress);

}  // namespace clipmora

/*
 * Turns the segments of one decoded chunk into words and then sentences. Sentences spoken too fast
 * are reported through the progress hook and skipped. The rest are appended to kept and numbered
 * by their position in it.
 */
#include "speech/transcript_assembly.h"

#include <cstdint>

#include "core/message_format.h"
#include "speech/speech_sentences.h"
#include "speech/speech_words.h"

namespace clipmora {
namespace {

// The progress value sent with every report of a dropped sentence.
constexpr std::uint8_t kDroppedSentencePercent = 8;

}  // namespace

void append_chunk_sentences(const ChunkResult& result, std::vector<TranscriptSegment>& kept,
                            const SpeechProgressHook& progress) {
  for (const DecodedSegment& segment : result.segments) {
    for (TranscriptSegment& sentence : group_sentences(build_segment_words(segment, result.start))) {
      if (is_spoken_too_fast(sentence.text, sentence.start_ms, sentence.end_ms)) {
        const double start_seconds = static_cast<double>(sentence.start_ms) / 1000.0;
        progress(kDroppedSentencePercent, fill_message("Bỏ câu nhận diện bịa ở {} giây (nói quá nhanh để là lời thật).",
                                                       {seconds_text(start_seconds)}));
        continue;
      }
      // The id is the count already kept, so numbering continues across chunks when the same
      // vector is passed again: with 12 sentences kept, the next one gets id 12.
      sentence.id = kept.size();
      kept.push_back(std::move(sentence));
    }
  }
}

}  // namespace clipmora

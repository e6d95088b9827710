#pragma once

// Decoding one chunk of a recognition run with whisper.cpp: beam search with
// DTW token times, progress and cancellation wired to the run.

#include <whisper.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "speech/speech_model_cache.h"
#include "speech/speech_recognition.h"
#include "speech/speech_words.h"

namespace clipmora {

// What one decode of a chunk gave.
struct ChunkResult {
  std::string text;  // the segment texts joined without separator, trimmed of white space
  std::vector<DecodedSegment> segments;
  float start = 0.0f;  // the chunk's start, seconds
};

// What every chunk decode of one run shares. The run owns the state and
// keeps the samples, flag and hook alive while it decodes.
struct ChunkDecoder {
  WhisperModel model;
  whisper_state* state = nullptr;
  std::span<const float> samples;  // 16 kHz mono
  std::string language;
  const std::atomic<bool>* cancel_flag = nullptr;
  const SpeechProgressHook* progress = nullptr;
  std::int32_t end_of_text_token = 0;
  std::int32_t thread_count = 1;  // of the chunk being decoded
  float total_seconds = 0.0f;  // sample count / 16000
};

// Decodes the samples from `start` to `end` seconds on the run's state.
Result<ChunkResult> decode_chunk(const ChunkDecoder& decoder, float start, float end);

// The encoder window for a chunk: min(1500, ceil(length / 30 * 1500) + 64).
std::int32_t decode_audio_ctx(float start, float end);

struct DecodeProgress {
  std::uint8_t percent = 0;  // 8 to 97 over the whole recording
  float position = 0.0f;     // seconds
};

// The run's progress when whisper.cpp reports `whisper_percent` (clamped to
// 0..100) for the chunk from `start` to `end`.
DecodeProgress decode_progress(int whisper_percent, float start, float end, float total_seconds);

// The cause text of a whisper_full result code other than 0.
std::string decode_failure_cause(int code);

}  // namespace clipmora

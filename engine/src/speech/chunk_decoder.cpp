/*
 * Decodes one time span of a run's 16 kHz samples with whisper.cpp and reads the result back as
 * segments of timed tokens. decode_chunk cuts the sample range and builds parameters that tie
 * whisper.cpp's progress and abort callbacks to a ProgressContext on its stack and to the run's
 * cancel flag. It then runs whisper_full_with_state on the run's state and reads the segments from
 * that same state. Every whisper.cpp call goes through guarded_whisper_call, so a throw becomes a
 * result code or an empty result.
 */
#include "speech/chunk_decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "speech/speech_frames.h"
#include "speech/whisper_guard.h"

namespace clipmora {
namespace {

constexpr std::int32_t kMaxAudioCtx = 1500;
constexpr std::int32_t kAudioCtxMargin = 64;
constexpr float kWindowSeconds = 30.0f;
constexpr float kCentisecondsPerSecond = 100.0f;
constexpr float kTokenTimeShiftSeconds = 0.12f;
constexpr std::uint8_t kFirstDecodePercent = 8;
constexpr std::uint8_t kLastDecodePercent = 97;
constexpr float kDecodePercentRange = 89.0f;
// Stands for a C++ exception thrown inside whisper.cpp, which has no result code.
constexpr int kThrownInsideWhisper = -1000;

// start and end are the chunk's seconds and total_seconds the whole recording's, so progress is
// reported over the recording, not the chunk.
struct ProgressContext {
  const SpeechProgressHook* hook;
  float start;
  float end;
  float total_seconds;
};

// whisper.cpp's progress callback.
void report_decode_progress(whisper_context*, whisper_state*, int progress, void* user_data) {
  // user_data is the ProgressContext that decode_chunk keeps alive for the whole whisper call; the
  // hook is dereferenced without a null check.
  const auto& context = *static_cast<const ProgressContext*>(user_data);
  const DecodeProgress at = decode_progress(progress, context.start, context.end, context.total_seconds);
  (*context.hook)(at.percent, fill_message("Đã nhận diện đến {} giây…", {seconds_text(at.position)}));
}

// whisper.cpp's abort callback: true while the run's cancel flag is set.
bool abort_requested(void* user_data) {
  return static_cast<const std::atomic<bool>*>(user_data)->load(std::memory_order_relaxed);
}

std::int32_t saturating_i32(float value) {
  // Casting NaN or a float outside the int32 range is undefined, so those map to 0, INT_MAX or
  // INT_MIN first; 2147483648.0f is exactly 2^31.
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

whisper_full_params decode_params(const ChunkDecoder& decoder, float start, float end, ProgressContext& progress) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
  params.beam_search.beam_size = 3;
  params.beam_search.patience = -1.0f;
  params.n_threads = decoder.thread_count;
  params.n_max_text_ctx = 64;
  params.no_context = false;
  params.no_timestamps = false;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.token_timestamps = true;
  params.audio_ctx = decode_audio_ctx(start, end);
  params.language = decoder.language.c_str();
  params.progress_callback = report_decode_progress;
  // The callbacks get raw pointers, so progress and the cancel flag must outlive the whisper call
  // that uses these params.
  params.progress_callback_user_data = &progress;
  params.abort_callback = abort_requested;
  params.abort_callback_user_data = const_cast<std::atomic<bool>*>(decoder.cancel_flag);
  return params;
}

// The tokens, texts and ends of the decoded segments; none when whisper.cpp throws.
std::optional<ChunkResult> read_decoded_segments(const ChunkDecoder& decoder, float start, float end) {
  return guarded_whisper_call(
      [&]() -> std::optional<ChunkResult> {
        whisper_context* context = decoder.model.get();
        ChunkResult result;
        result.start = start;
        std::string text;
        const int segments = whisper_full_n_segments_from_state(decoder.state);
        for (int i = 0; i < segments; ++i) {
          DecodedSegment segment;
          const int tokens = whisper_full_n_tokens_from_state(decoder.state, i);
          for (int j = 0; j < tokens; ++j) {
            const whisper_token_data data = whisper_full_get_token_data_from_state(decoder.state, i, j);
            // Dropping tokens here leaves the result's text untouched, since that text comes from
            // whisper.cpp's segment text below.
            if (data.id >= decoder.end_of_text_token) continue;
            const char* token_text = whisper_full_get_token_text_from_state(context, decoder.state, i, j);
            if (token_text == nullptr) continue;
            DecodedToken token{token_text, data.t_dtw >= 0, 0.0f, data.p};
            if (token.has_time) {
              // t_dtw counts centiseconds from the chunk's start and stays relative to it: 250
              // gives 2.5 - 0.12 = 2.38 s, while 5 gives 0 rather than -0.07.
              token.time =
                  std::max(static_cast<float>(data.t_dtw) / kCentisecondsPerSecond - kTokenTimeShiftSeconds, 0.0f);
            }
            segment.tokens.push_back(std::move(token));
          }
          if (const char* segment_text = whisper_full_get_segment_text_from_state(decoder.state, i)) {
            text += decode_utf8_lossy(segment_text);
          }
          const std::int64_t t1 = whisper_full_get_segment_t1_from_state(decoder.state, i);
          // Unlike token times, segment ends are made absolute: start 30 s and t1 1250 give 42.5
          // s, which the clamp cuts to 40 when the chunk ends at 40.
          const float segment_end = start + static_cast<float>(std::max<std::int64_t>(t1, 0)) / kCentisecondsPerSecond;
          segment.end = std::min(std::max(segment_end, start), end);
          result.segments.push_back(std::move(segment));
        }
        result.text = std::string(trim_white_space(text));
        return result;
      },
      std::optional<ChunkResult>());
}

}  // namespace

std::int32_t decode_audio_ctx(float start, float end) {
  const float length = std::max(end - start, 0.0f);
  // A 10-second chunk needs ceil(10 / 30 × 1500) = 500 positions, and adding 64 gives 564; a
  // 30-second chunk gives 1564, cut to 1500. The next line keeps the addition from overflowing a
  // saturated count.
  const std::int32_t frames = saturating_i32(std::ceil(length / kWindowSeconds * static_cast<float>(kMaxAudioCtx)));
  const std::int32_t with_margin = frames > INT_MAX - kAudioCtxMargin ? INT_MAX : frames + kAudioCtxMargin;
  return std::min(kMaxAudioCtx, with_margin);
}

DecodeProgress decode_progress(int whisper_percent, float start, float end, float total_seconds) {
  const float clamped = static_cast<float>(std::clamp(whisper_percent, 0, 100));
  const float position = start + clamped * (end - start) / 100.0f;
  // The 0.001 floor avoids dividing by zero. Example: 50% through the chunk 30–60 s of a 120 s
  // recording gives position 45, then floor(89 × 45 / 120) = 33, so the percent is 8 + 33 = 41.
  const float share = std::floor(kDecodePercentRange * position / std::max(total_seconds, 0.001f));
  const std::uint64_t steps = std::min<std::uint64_t>(saturating_u64(share), kLastDecodePercent);
  const auto percent =
      static_cast<std::uint8_t>(std::min<std::uint64_t>(kFirstDecodePercent + steps, kLastDecodePercent));
  return {percent, position};
}

std::string decode_failure_cause(int code) {
  switch (code) {
    case -1:
      return "Failed to calculate the spectrogram for some reason.";
    case 7:
      return "Failed to run the encoder.";
    case 8:
      return "Failed to run the decoder.";
    default:
      return fill_message("Generic whisper error. Varies depending on the function. Error code: {}",
                          {std::to_string(code)});
  }
}

Result<ChunkResult> decode_chunk(const ChunkDecoder& decoder, float start, float end) {
  const auto cancelled = [&] { return decoder.cancel_flag->load(); };
  if (cancelled()) return fail("Đã hủy tách lời.");

  const auto failed = [&](const std::string& cause) -> Failure {
    // Checked again on failure, so a failure that comes while the flag is set, as after an abort,
    // reads as a cancellation rather than a decode error.
    if (cancelled()) return fail("Đã hủy tách lời.");
    return fail(fill_message("Nhận diện lời thoại thất bại ở {} giây: {}", {seconds_text(start), cause}));
  };

  const std::uint64_t count = decoder.samples.size();
  // Seconds become sample indices, floored and clamped to the buffer; a span past the end
  // collapses to count and fails below as empty.
  const auto first = static_cast<std::size_t>(std::min(saturating_u64(std::floor(start * kSpeechSampleRate)), count));
  const auto last = static_cast<std::size_t>(std::min(saturating_u64(std::floor(end * kSpeechSampleRate)), count));
  if (first >= last) return failed("Input sample buffer was empty.");

  ProgressContext progress{decoder.progress, start, end, decoder.total_seconds};
  const whisper_full_params params = decode_params(decoder, start, end, progress);
  const int sample_count = static_cast<int>(std::min<std::size_t>(last - first, INT_MAX));
  const int code = guarded_whisper_call(
      [&] {
        return whisper_full_with_state(decoder.model.get(), decoder.state, params, decoder.samples.data() + first,
                                       sample_count);
      },
      kThrownInsideWhisper);
  if (code != 0) return failed(decode_failure_cause(code));

  std::optional<ChunkResult> result = read_decoded_segments(decoder, start, end);
  // Only a throw while reading gives no result, so it is reported under the same code as a throw
  // during the decode.
  if (!result) return failed(decode_failure_cause(kThrownInsideWhisper));
  return std::move(*result);
}

}  // namespace clipmora

/*
 * Runs one recognition. Non-finite samples become silence. The voice detector then finds speech
 * spans and per-frame probabilities, and the chunk planner turns them into chunks. The cached
 * Whisper model gets a fresh state, and each chunk is decoded and appended as sentences. Empty
 * audio, or audio with no speech, returns an empty transcript before any Whisper model is loaded.
 */
#include "speech/speech_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "core/message_format.h"
#include "platform/processors.h"
#include "speech/chunk_decoder.h"
#include "speech/chunk_relistening.h"
#include "speech/decoding_threads.h"
#include "speech/speech_chunks.h"
#include "speech/speech_frames.h"
#include "speech/speech_model_cache.h"
#include "speech/transcript_assembly.h"
#include "speech/voice_activity.h"
#include "speech/whisper_guard.h"

namespace clipmora {

std::string seconds_text(double seconds) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.1f", seconds);
  text.resize(static_cast<std::size_t>(length));
  return text;
}
namespace {

constexpr int kMaxThreads = 8;
constexpr int kThreadsWhenUnknown = 4;

struct StateDeleter {
  void operator()(whisper_state* state) const {
    // Frees a recognition state through guarded_whisper_call when the owning unique_ptr goes out
    // of scope.
    guarded_whisper_call([&] { return (whisper_free_state(state), 0); }, 0);
  }
};

bool is_present_file(const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overload reports failures as false instead of throwing.
  return std::filesystem::is_regular_file(file, error);
}

Transcript empty_transcript(std::string language) { return Transcript{std::move(language), 1.0, {}}; }

}  // namespace

bool speech_model_files_present(const std::filesystem::path& model_folder) {
  return is_present_file(model_folder / kWhisperModelFileName) &&
         is_present_file(model_folder / kVoiceDetectorFileName);
}

int speech_thread_count() {
  const unsigned processors = usable_processor_count();
  // Examples: 16 processors give 8, 2 give 2, and a report of 0 gives 4.
  if (processors == 0) return kThreadsWhenUnknown;
  return static_cast<int>(std::min<unsigned>(processors, kMaxThreads));
}

Result<Transcript> recognize_speech(std::span<const float> samples, const std::filesystem::path& model_folder,
                                          std::string_view model_name, std::string_view language,
                                          const std::atomic<bool>& cancel_flag, const SpeechProgressHook& progress) {
  return recognize_speech_on_threads(samples, model_folder, model_name, language, cancel_flag, progress,
                                     speech_thread_count());
}

Result<Transcript> recognize_speech_on_threads(std::span<const float> samples,
                                                     const std::filesystem::path& model_folder,
                                                     std::string_view model_name, std::string_view language,
                                                     const std::atomic<bool>& cancel_flag,
                                                     const SpeechProgressHook& progress, int thread_count) {
  std::string run_language(language.empty() ? std::string_view("vi") : language);
  // Empty input returns before either model file is opened.
  if (samples.empty()) return empty_transcript(std::move(run_language));
  // A float track may carry samples that are not numbers, which whisper.cpp's
  // token timing cannot take: they are heard as silence.
  std::vector<float> finite_samples;
  const auto not_finite = [](float sample) { return !std::isfinite(sample); };
  if (std::any_of(samples.begin(), samples.end(), not_finite)) {
    finite_samples.assign(samples.begin(), samples.end());
    std::replace_if(finite_samples.begin(), finite_samples.end(), not_finite, 0.0f);
    // The copy is made only when needed; finite_samples lives until the run returns, so the span
    // and the decoder's view of it stay valid.
    samples = finite_samples;
  }

  progress(3, "Đang tìm các đoạn có giọng nói…");
  Result<VoiceActivity> activity =
      detect_voice_activity(samples, model_folder / kVoiceDetectorFileName, cancel_flag);
  if (!activity) return activity.failure();
  const SpeechProbabilities& probabilities = activity->probabilities;
  const std::vector<SpeechSpan> chunks = plan_speech_chunks(activity->spans, probabilities);
  // No speech means no chunks and no Whisper model load.
  if (chunks.empty()) return empty_transcript(std::move(run_language));

  progress(6, fill_message("Đang nạp mô hình {}…", {model_name}));
  Result<SpeechModel> model = speech_model_cache().acquire(model_folder / kWhisperModelFileName, model_name);
  if (!model) return model.failure();

  // Declared after model, so on return the state is freed before this run's reference to the
  // context is dropped.
  std::unique_ptr<whisper_state, StateDeleter> state;
  // No state is asked for a model short of its alignment heads, so that case also ends in the
  // failure below.
  if (model->fits_alignment_heads) {
    state.reset(guarded_whisper_call([&] { return whisper_init_state(model->context.get()); },
                                     static_cast<whisper_state*>(nullptr)));
  }
  if (!state) return fail("Không khởi tạo được bộ nhận diện: Failed to create a new whisper context.");
  ChunkDecoder decoder{
      .model = model->context,
      .state = state.get(),
      .samples = samples,
      .language = std::move(run_language),
      .cancel_flag = &cancel_flag,
      .progress = &progress,
      .end_of_text_token = guarded_whisper_call([&] { return whisper_token_eot(model->context.get()); }, 0),
      .thread_count = thread_count,
      .total_seconds = static_cast<float>(samples.size()) / kSpeechSampleRate,
  };
  progress(8, "Đã nạp mô hình, đang nhận diện lời thoại…");

  const ChunkDecodeFunction decode = [&](float start, float end) { return decode_chunk(decoder, start, end); };
  std::vector<TranscriptSegment> sentences;
  for (const SpeechSpan& chunk : chunks) {
    // The thread count is recomputed from the run's maximum before every chunk.
    decoder.thread_count = decoding_threads(thread_count);
    Result<std::vector<ChunkResult>> results = recognize_chunk(decode, probabilities, chunk, 0, progress);
    // The first failing chunk ends the run, and sentences already built are dropped.
    if (!results) return results.failure();
    for (const ChunkResult& result : *results) append_chunk_sentences(result, sentences, progress);
  }
  // The language is read from the decoder because run_language was moved into it.
  return Transcript{decoder.language, 1.0, std::move(sentences)};
}

}  // namespace clipmora

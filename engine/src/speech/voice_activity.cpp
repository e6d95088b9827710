#include "speech/voice_activity.h"

#include <whisper.h>

#include <cfloat>
#include <climits>
#include <memory>

#include "core/utf8_text.h"
#include "speech/model_file_check.h"
#include "speech/whisper_guard.h"

namespace clipmora {
namespace {

constexpr float kCentisecondsPerSecond = 100.0f;

struct DetectorDeleter {
  void operator()(whisper_vad_context* detector) const {
    guarded_whisper_call([&] { return (whisper_vad_free(detector), 0); }, 0);
  }
};
struct SegmentsDeleter {
  void operator()(whisper_vad_segments* segments) const {
    guarded_whisper_call([&] { return (whisper_vad_free_segments(segments), 0); }, 0);
  }
};

whisper_vad_params segment_params() {
  whisper_vad_params params = whisper_vad_default_params();
  params.threshold = 0.5f;
  params.min_speech_duration_ms = 250;
  params.min_silence_duration_ms = 450;
  params.max_speech_duration_s = FLT_MAX;  // no limit: long spans are cut by the chunk planning
  params.speech_pad_ms = 200;
  params.samples_overlap = 0.1f;
  return params;
}

Failure detection_failure() {
  return fail(
      "Không phát hiện được giọng nói: Generic whisper error. Varies depending on the function. Error code: -1");
}

}  // namespace

Result<VoiceActivity> detect_voice_activity(std::span<const float> samples,
                                                  const std::filesystem::path& detector_file, int thread_count) {
  const std::string path = detector_file.string();
  if (!is_valid_utf8(path)) return fail("Đường dẫn bộ phát hiện giọng nói có ký tự không hỗ trợ.");
  constexpr const char* kLoadFailure = "Không nạp được bộ phát hiện giọng nói: Whisper returned a null pointer.";
  if (!is_loadable_voice_detector(detector_file)) return fail(kLoadFailure);

  whisper_vad_context_params context_params = whisper_vad_default_context_params();
  context_params.n_threads = thread_count;
  context_params.use_gpu = false;
  context_params.gpu_device = 0;
  std::unique_ptr<whisper_vad_context, DetectorDeleter> detector(
      guarded_whisper_call([&] { return whisper_vad_init_from_file_with_params(path.c_str(), context_params); },
                           static_cast<whisper_vad_context*>(nullptr)));
  if (!detector) return fail(kLoadFailure);

  // The detector counts samples in an int: longer audio (some 37 hours) is refused.
  const bool detected =
      samples.size() <= static_cast<std::size_t>(INT_MAX) &&
      guarded_whisper_call(
          [&] { return whisper_vad_detect_speech(detector.get(), samples.data(), static_cast<int>(samples.size())); },
          false);
  if (!detected) return detection_failure();

  VoiceActivity activity;
  const bool copied = guarded_whisper_call(
      [&] {
        const int count = whisper_vad_n_probs(detector.get());
        const float* values = whisper_vad_probs(detector.get());
        if (count > 0 && values != nullptr) activity.probabilities.values.assign(values, values + count);
        return true;
      },
      false);
  if (!copied) return detection_failure();
  const std::size_t frames = activity.probabilities.values.empty() ? 1 : activity.probabilities.values.size();
  activity.probabilities.frame_duration =
      static_cast<float>(samples.size()) / kSpeechSampleRate / static_cast<float>(frames);

  std::unique_ptr<whisper_vad_segments, SegmentsDeleter> segments(
      guarded_whisper_call([&] { return whisper_vad_segments_from_probs(detector.get(), segment_params()); },
                           static_cast<whisper_vad_segments*>(nullptr)));
  if (!segments) return fail("Không tách được đoạn giọng nói: Whisper returned a null pointer.");

  const bool read = guarded_whisper_call(
      [&] {
        const int count = whisper_vad_segments_n_segments(segments.get());
        for (int i = 0; i < count; ++i) {
          activity.spans.push_back({whisper_vad_segments_get_segment_t0(segments.get(), i) / kCentisecondsPerSecond,
                                    whisper_vad_segments_get_segment_t1(segments.get(), i) / kCentisecondsPerSecond});
        }
        return true;
      },
      false);
  if (!read) return fail("Không tách được đoạn giọng nói: Whisper returned a null pointer.");
  return activity;
}

}  // namespace clipmora

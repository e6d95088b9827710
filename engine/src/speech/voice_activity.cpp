#include "speech/voice_activity.h"

#include <whisper.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/utf8_text.h"
#include "speech/model_file_check.h"
#include "speech/speech_spans.h"
#include "speech/whisper_guard.h"

namespace clipmora {
namespace {

// The detector's graph for one window is so small that threads only wait for
// one another, hundreds of times per second of audio, and each wait lasts
// until every thread has run again: on processors shared with other work that
// made detection take minutes. One thread never waits and is the fastest
// quiet too.
constexpr int kDetectorThreads = 1;

// The windows detected between two looks at the cancel flag: 10.24 s of
// audio, a few hundredths of a second of work (a few tenths on a machine
// loaded far beyond its processors).
constexpr int kWindowsPerPiece = 320;

struct DetectorDeleter {
  void operator()(whisper_vad_context* detector) const {
    guarded_whisper_call([&] { return (whisper_vad_free(detector), 0); }, 0);
  }
};

Failure detection_failure() {
  return fail(
      "Không phát hiện được giọng nói: Generic whisper error. Varies depending on the function. Error code: -1");
}

// Runs the detector over the samples piece by piece into `probabilities`;
// false when whisper.cpp fails or throws.
bool detect_pieces(whisper_vad_context* detector, std::span<const float> samples,
                   const std::atomic<bool>& cancel_flag, std::vector<float>& probabilities) {
  constexpr std::size_t kPieceSamples = static_cast<std::size_t>(kWindowsPerPiece) * kVoiceDetectorWindowSamples;
  probabilities.reserve(samples.size() / kVoiceDetectorWindowSamples + 1);
  guarded_whisper_call([&] { return (whisper_vad_reset_state(detector), 0); }, 0);
  for (std::size_t offset = 0; offset < samples.size(); offset += kPieceSamples) {
    if (cancel_flag.load()) return true;
    const std::size_t length = std::min(kPieceSamples, samples.size() - offset);
    const bool detected = guarded_whisper_call(
        [&] {
          if (!whisper_vad_detect_speech_no_reset(detector, samples.data() + offset, static_cast<int>(length))) {
            return false;
          }
          const int count = whisper_vad_n_probs(detector);
          const float* values = whisper_vad_probs(detector);
          if (count > 0 && values != nullptr) probabilities.insert(probabilities.end(), values, values + count);
          return true;
        },
        false);
    if (!detected) return false;
  }
  return true;
}

}  // namespace

Result<VoiceActivity> detect_voice_activity(std::span<const float> samples,
                                                  const std::filesystem::path& detector_file,
                                                  const std::atomic<bool>& cancel_flag) {
  const std::string path = detector_file.string();
  if (!is_valid_utf8(path)) return fail("Đường dẫn bộ phát hiện giọng nói có ký tự không hỗ trợ.");
  constexpr const char* kLoadFailure = "Không nạp được bộ phát hiện giọng nói: Whisper returned a null pointer.";
  if (!is_loadable_voice_detector(detector_file)) return fail(kLoadFailure);

  whisper_vad_context_params context_params = whisper_vad_default_context_params();
  context_params.n_threads = kDetectorThreads;
  context_params.use_gpu = false;
  context_params.gpu_device = 0;
  std::unique_ptr<whisper_vad_context, DetectorDeleter> detector(
      guarded_whisper_call([&] { return whisper_vad_init_from_file_with_params(path.c_str(), context_params); },
                           static_cast<whisper_vad_context*>(nullptr)));
  if (!detector) return fail(kLoadFailure);

  // The detector counts samples in an int: longer audio (some 37 hours) is refused.
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) return detection_failure();
  VoiceActivity activity;
  if (!detect_pieces(detector.get(), samples, cancel_flag, activity.probabilities.values)) return detection_failure();
  if (cancel_flag.load()) return fail("Đã hủy tách lời.");

  const std::size_t frames = activity.probabilities.values.empty() ? 1 : activity.probabilities.values.size();
  activity.probabilities.frame_duration =
      static_cast<float>(samples.size()) / kSpeechSampleRate / static_cast<float>(frames);
  activity.spans = find_speech_spans(activity.probabilities.values, kVoiceDetectorWindowSamples);
  return activity;
}

}  // namespace clipmora

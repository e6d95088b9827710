/*
 * Checks the engine's voice-activity detector against whisper.cpp run directly on the same samples
 * with the Silero model. The fixture loads the shared model path and jfk.wav once per test and can
 * cut looping stretches from the recording. One test checks the spans and chunk plan found in
 * jfk.wav. Another checks that piece-by-piece detection matches one whisper.cpp run exactly over
 * many crafted and random inputs. A last test checks that the cancel flag ends detection, whether
 * it is set before the call or while it runs.
 */
#include "speech/voice_activity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <whisper.h>

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "support/speech_model_folder.h"
#include "support/wav_reader.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

using ::testing::FloatNear;

constexpr std::size_t kSamplesPerSecond = 16000;
// The detector reads 512 samples at a time and looks at the cancel flag every
// 320 windows: the lengths around those bounds.
constexpr std::size_t kWindow = 512;
// 320 windows of 512 samples is 163,840 samples, or 10.24 s at 16 kHz; several cases sit one
// sample or half a window either side of multiples of it.
constexpr std::size_t kPiece = 320 * kWindow;

// Holds the reference output: the per-window probabilities and the spans in seconds, in the shape
// the engine's result is compared against.
struct Detection {
  std::vector<float> probabilities;
  std::vector<SpeechSpan> spans;
};

// whisper.cpp's detector over all samples in one run, its stretches found by
// whisper.cpp itself with the engine's settings.
Detection detect_in_one_run(const std::vector<float>& samples, const std::filesystem::path& detector_file,
                            int threads) {
  // Runs on the CPU so that its output can be compared exactly with the engine's.
  whisper_vad_context_params context_params = whisper_vad_default_context_params();
  context_params.n_threads = threads;
  context_params.use_gpu = false;
  whisper_vad_context* detector =
      whisper_vad_init_from_file_with_params(detector_file.string().c_str(), context_params);
  EXPECT_NE(detector, nullptr);
  // An empty Detection makes the later equality checks fail instead of dereferencing a null
  // context.
  if (detector == nullptr) return {};
  Detection detection;
  EXPECT_TRUE(whisper_vad_detect_speech(detector, samples.data(), static_cast<int>(samples.size())));
  const float* values = whisper_vad_probs(detector);
  detection.probabilities.assign(values, values + whisper_vad_n_probs(detector));
  whisper_vad_params params = whisper_vad_default_params();
  // These segment settings must equal the ones the engine uses, or the span comparison cannot
  // match bit for bit.
  params.threshold = 0.5f;
  params.min_speech_duration_ms = 250;
  params.min_silence_duration_ms = 450;
  params.max_speech_duration_s = FLT_MAX;
  params.speech_pad_ms = 200;
  params.samples_overlap = 0.1f;
  whisper_vad_segments* segments = whisper_vad_segments_from_probs(detector, params);
  EXPECT_NE(segments, nullptr);
  for (int i = 0; segments != nullptr && i < whisper_vad_segments_n_segments(segments); ++i) {
    // Segment bounds are divided by 100 to give seconds, so a bound of 244 becomes 2.44 s.
    detection.spans.push_back({whisper_vad_segments_get_segment_t0(segments, i) / 100.0f,
                               whisper_vad_segments_get_segment_t1(segments, i) / 100.0f});
  }
  whisper_vad_free_segments(segments);
  whisper_vad_free(detector);
  return detection;
}

class VoiceActivityDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto silero = testing::shared_silero_model();
    const auto jfk = testing::shared_jfk_speech();
    // Skips rather than fails when the shared data folder lacks the model or the recording.
    if (!silero || !jfk) {
      GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA
                   << ") is absent: no Silero model or jfk.wav to detect speech in";
    }
    detector_ = *silero;
    // Samples are read as 16 kHz mono, the rate that every length in these tests assumes.
    jfk_ = testing::read_wav_16k_mono(*jfk);
  }

  // `count` samples of jfk.wav from `first` on, round and round.
  std::vector<float> jfk(std::size_t first, std::size_t count) const {
    std::vector<float> samples(count);
    // The index wraps modulo the recording's length: with 1,000 samples, first 990 and count 20
    // read indices 990 to 999, then 0 to 9. It relies on jfk_ holding samples.
    for (std::size_t i = 0; i < count; ++i) samples[i] = jfk_[(first + i) % jfk_.size()];
    return samples;
  }

  std::filesystem::path detector_;
  std::vector<float> jfk_;
};

TEST_F(VoiceActivityDetection, FindsTheStretchesOfSpeechInSeconds) {
  std::atomic<bool> cancel{false};
  const auto activity = detect_voice_activity(jfk_, detector_, cancel);
  ASSERT_TRUE(activity.ok()) << activity.error();

  // One probability per 512 samples.
  EXPECT_EQ(activity->probabilities.values.size(), (jfk_.size() + 511) / 512);
  // Frame duration is the audio's length in seconds divided by the number of probabilities, not a
  // fixed 512 / 16000.
  EXPECT_FLOAT_EQ(
      activity->probabilities.frame_duration,
      static_cast<float>(jfk_.size()) / 16000.0f / static_cast<float>(activity->probabilities.values.size()));

  // Pauses of 450 ms or more separate the four phrases; each is padded by 200 ms.
  const std::vector<std::pair<float, float>> expected{{0.15f, 2.44f}, {3.10f, 4.58f}, {5.21f, 7.85f}, {7.99f, 11.01f}};
  ASSERT_EQ(activity->spans.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // 0.02 s is roughly two-thirds of one 512-sample window of 32 ms.
    EXPECT_THAT(activity->spans[i].start, FloatNear(expected[i].first, 0.02f)) << i;
    EXPECT_THAT(activity->spans[i].end, FloatNear(expected[i].second, 0.02f)) << i;
  }

  // Eleven seconds of speech with short pauses make one chunk.
  const auto chunks = plan_speech_chunks(activity->spans, activity->probabilities);
  // The whole recording becomes one chunk whose bounds are the first span's start and the last
  // span's end.
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].start, activity->spans.front().start);
  EXPECT_EQ(chunks[0].end, activity->spans.back().end);
}

TEST_F(VoiceActivityDetection, SilenceHasNoSpeech) {
  const std::vector<float> silence(2 * 16000, 0.0f);
  std::atomic<bool> cancel{false};
  const auto activity = detect_voice_activity(silence, detector_, cancel);
  ASSERT_TRUE(activity.ok()) << activity.error();
  EXPECT_TRUE(activity->spans.empty());
  // 32,000 samples over 512-sample windows is 62.5, rounded up to 63; the last window is partial.
  EXPECT_EQ(activity->probabilities.values.size(), 63u);
}

// The detector goes through the audio piece by piece, so that it can stop
// between two pieces; its probabilities and stretches are those of whisper.cpp's
// one run over the whole audio, bit for bit, whatever the lengths and wherever
// speech and silence lie.
TEST_F(VoiceActivityDetection, PieceByPieceGivesWhatOneRunGives) {
  const auto silence = [](std::size_t count) { return std::vector<float>(count, 0.0f); };
  const auto joined = [](std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // A fixed seed keeps the noise, splice lengths and offsets the same on every run.
  std::mt19937 random(20240611);
  const auto noise = [&](std::size_t count, float level) {
    std::uniform_real_distribution<float> sample(-level, level);
    std::vector<float> samples(count);
    for (float& value : samples) value = sample(random);
    return samples;
  };
  const std::size_t second = kSamplesPerSecond;
  struct Case {
    std::string name;
    std::vector<float> samples;
  };
  std::vector<Case> cases{
      {"jfk.wav", jfk_},
      {"two seconds of silence", silence(2 * second)},
      {"less than one window of speech", jfk(3 * second, 300)},
      {"one window", jfk(3 * second, kWindow)},
      {"one piece", jfk(0, kPiece)},
      {"one piece and a sample", jfk(0, kPiece + 1)},
      {"two pieces but a sample", jfk(0, 2 * kPiece - 1)},
      {"three pieces and half a window", jfk(second, 3 * kPiece + kWindow / 2)},
      {"speech from the first sample", jfk(second / 2, 4 * second)},
      {"speech to the last sample", joined({silence(second), jfk(0, second * 53 / 10)})},
      {"loud noise", noise(12 * second, 0.8f)},
      {"speech in quiet noise", joined({noise(2 * second, 0.01f), jfk(0, 6 * second), noise(3 * second, 0.01f)})},
      {"speech with a gap of 0.15 s", joined({jfk(0, 3 * second), silence(second * 15 / 100), jfk(3 * second, 4 * second)})},
      {"speech with a gap of 0.3 s", joined({jfk(0, 3 * second), silence(second * 3 / 10), jfk(3 * second, 4 * second)})},
      {"speech with a gap of 0.5 s", joined({jfk(0, 3 * second), silence(second / 2), jfk(3 * second, 4 * second)})},
      {"bursts of 0.2 s", joined({silence(second), jfk(second, second / 5), silence(second), jfk(4 * second, second / 5),
                                  silence(second), jfk(6 * second, second / 4), silence(second)})},
      {"two minutes of speech and pauses", {}},
  };
  for (int i = 0; i < 12; ++i) {
    auto& minutes = cases.back().samples;
    // Each of the 12 parts is 1 to 9 s of speech from a random offset, followed by up to 2 s of
    // silence.
    const auto more = joined({jfk(random() % jfk_.size(), second * (1 + random() % 9)), silence(random() % (2 * second))});
    minutes.insert(minutes.end(), more.begin(), more.end());
  }
  // Splices of speech, silence and noise of every length.
  for (int splice = 0; splice < 8; ++splice) {
    Case c{"splice " + std::to_string(splice), {}};
    while (c.samples.size() < 20 * second) {
      // A length from 800 samples, 0.05 s, to 48,799 samples, just over 3 s.
      const std::size_t length = 800 + random() % (3 * second);
      std::vector<float> part;
      switch (random() % 3) {
        case 0: part = jfk(random() % jfk_.size(), length); break;
        case 1: part = silence(length); break;
        default: part = noise(length, 0.05f); break;
      }
      c.samples.insert(c.samples.end(), part.begin(), part.end());
    }
    // Cutting 0 to 511 samples leaves most splices ending partway through a window.
    c.samples.resize(c.samples.size() - random() % kWindow);
    cases.push_back(std::move(c));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> cancel{false};
    const auto activity = detect_voice_activity(c.samples, detector_, cancel);
    ASSERT_TRUE(activity.ok()) << activity.error();
    // One thread, as in the engine's comparison; equality is exact, not within a tolerance.
    const Detection one_run = detect_in_one_run(c.samples, detector_, 1);
    EXPECT_EQ(activity->probabilities.values, one_run.probabilities);
    EXPECT_EQ(activity->spans, one_run.spans);
  }
}

TEST_F(VoiceActivityDetection, TheCancelFlagStopsTheDetection) {
  std::atomic<bool> set{true};
  // A flag that is already set ends the call with the cancellation message before any result comes
  // back.
  const auto before = detect_voice_activity(jfk_, detector_, set);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "Đã hủy tách lời.");

  // Set while the detector goes through ten minutes of speech.
  const std::vector<float> minutes = jfk(0, 10 * 60 * kSamplesPerSecond);
  std::atomic<bool> cancel{false};
  auto detection = std::async(std::launch::async, [&] { return detect_voice_activity(minutes, detector_, cancel); });
  cancel = true;
  // The detection must end within the shared patience limit; the empty callback does nothing while
  // it waits.
  ASSERT_TRUE(testing::await_in_time(detection, testing::kPatience, [] {}));
  const auto during = detection.get();
  ASSERT_FALSE(during.ok());
  EXPECT_EQ(during.error(), "Đã hủy tách lời.");
}

}  // namespace
}  // namespace clipmora

#include "speech/voice_activity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/speech_model_folder.h"
#include "support/wav_reader.h"
#include "testing/test_paths.h"

namespace clipmora {
namespace {

using ::testing::FloatNear;

class VoiceActivityDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto silero = testing::shared_silero_model();
    const auto jfk = testing::shared_jfk_speech();
    if (!silero || !jfk) {
      GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA
                   << ") is absent: no Silero model or jfk.wav to detect speech in";
    }
    detector_ = *silero;
    jfk_ = testing::read_wav_16k_mono(*jfk);
  }

  std::filesystem::path detector_;
  std::vector<float> jfk_;
};

TEST_F(VoiceActivityDetection, FindsTheStretchesOfSpeechInSeconds) {
  const auto activity = detect_voice_activity(jfk_, detector_, 2);
  ASSERT_TRUE(activity.ok()) << activity.error();

  // One probability per 512 samples.
  EXPECT_EQ(activity->probabilities.values.size(), (jfk_.size() + 511) / 512);
  EXPECT_FLOAT_EQ(
      activity->probabilities.frame_duration,
      static_cast<float>(jfk_.size()) / 16000.0f / static_cast<float>(activity->probabilities.values.size()));

  // Pauses of 450 ms or more separate the four phrases; each is padded by 200 ms.
  const std::vector<std::pair<float, float>> expected{{0.15f, 2.44f}, {3.10f, 4.58f}, {5.21f, 7.85f}, {7.99f, 11.01f}};
  ASSERT_EQ(activity->spans.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_THAT(activity->spans[i].start, FloatNear(expected[i].first, 0.02f)) << i;
    EXPECT_THAT(activity->spans[i].end, FloatNear(expected[i].second, 0.02f)) << i;
  }

  // Eleven seconds of speech with short pauses make one chunk.
  const auto chunks = plan_speech_chunks(activity->spans, activity->probabilities);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].start, activity->spans.front().start);
  EXPECT_EQ(chunks[0].end, activity->spans.back().end);
}

TEST_F(VoiceActivityDetection, SilenceHasNoSpeech) {
  const std::vector<float> silence(2 * 16000, 0.0f);
  const auto activity = detect_voice_activity(silence, detector_, 1);
  ASSERT_TRUE(activity.ok()) << activity.error();
  EXPECT_TRUE(activity->spans.empty());
  EXPECT_EQ(activity->probabilities.values.size(), 63u);
}

}  // namespace
}  // namespace clipmora

// The engine links whisper.cpp: the real voice-activity model loads and runs.

#include <gtest/gtest.h>

#include <whisper.h>

#include <filesystem>
#include <vector>

#include "testing/test_paths.h"

namespace clipmora::testing {
namespace {

// Loads the real Silero model through whisper.cpp and runs it on one second of silence.
TEST(WhisperLinkTest, LoadsTheSileroVoiceActivityModel) {
  const std::filesystem::path model = std::filesystem::path(CLIPMORA_SHARED_TESTDATA) / "silero-v6.2.0-ggml.bin";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "shared test data not found: " << model;
  // A logger that drops every message keeps whisper.cpp's output quiet.
  whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);

  whisper_vad_context_params params = whisper_vad_default_context_params();
  params.n_threads = 1;
  params.use_gpu = false;
  whisper_vad_context* vad = whisper_vad_init_from_file_with_params(model.c_str(), params);
  ASSERT_NE(vad, nullptr);
  std::vector<float> silence(16000, 0.0f);
  EXPECT_TRUE(whisper_vad_detect_speech(vad, silence.data(), static_cast<int>(silence.size())));
  // Any probability at all shows that the model ran; the value is not checked.
  EXPECT_GT(whisper_vad_n_probs(vad), 0);
  whisper_vad_free(vad);
}

}  // namespace
}  // namespace clipmora::testing

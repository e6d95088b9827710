/*
 * Runs SpeechModelCache::acquire from several threads at once. Four threads asking for one file
 * must all receive the same whisper context. Threads alternating between two identical model files
 * make the cache swap models under them, yet each must still get a working model. Each thread
 * writes only its own vector slot, and all are joined before checking.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "speech/speech_model_cache.h"
#include "testing/temp_folder.h"
#include "support/tiny_whisper_model.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

class SpeechModelCacheConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      fs::create_directories(temp_ / name);
      testing::write_tiny_whisper_model(temp_ / name / "ggml-model.bin");
    }
  }

  testing::TempFolder temp_;
  SpeechModelCache cache_;
};

TEST_F(SpeechModelCacheConcurrency, RunsAskingForOneFileShareOneLoad) {
  std::vector<whisper_context*> contexts(4, nullptr);
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    runs.emplace_back([&, i] {
      const auto model = cache_.acquire(temp_ / "a" / "ggml-model.bin", "test-tiny");
      if (model.ok()) contexts[i] = model->context.get();
    });
  }
  for (auto& run : runs) run.join();
  for (whisper_context* context : contexts) {
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context, contexts.front());
  }
}

TEST_F(SpeechModelCacheConcurrency, ModelsReplacedUnderRunningHoldersStayUsable) {
  std::vector<std::thread> runs;
  std::vector<int> usable(4, 0);
  for (std::size_t i = 0; i < usable.size(); ++i) {
    runs.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) {
        // Thread i takes "a" on rounds where i + round is even, so neighbouring threads ask for
        // different files in the same round.
        const char* folder = (i + static_cast<std::size_t>(round)) % 2 == 0 ? "a" : "b";
        const auto model = cache_.acquire(temp_ / folder / "ggml-model.bin", "test-tiny");
        if (model.ok() && whisper_model_n_text_layer(model->context.get()) == 4) ++usable[i];
      }
    });
  }
  for (auto& run : runs) run.join();
  for (int count : usable) EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace clipmora

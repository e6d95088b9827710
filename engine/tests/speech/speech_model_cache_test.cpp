#include "speech/speech_model_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "testing/temp_folder.h"
#include "support/tiny_whisper_model.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

struct PresetCase {
  const char* model_name;
  whisper_alignment_heads_preset preset;
};

void PrintTo(const PresetCase& c, std::ostream* out) { *out << '"' << c.model_name << '"'; }

class DtwPreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(DtwPreset, ComesFromTheModelName) {
  EXPECT_EQ(dtw_preset_for_model_name(GetParam().model_name), GetParam().preset) << GetParam().model_name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DtwPreset,
    ::testing::Values(PresetCase{"large-v3-turbo", WHISPER_AHEADS_LARGE_V3_TURBO},
                      PresetCase{"vinai/PhoWhisper-large-v3-turbo", WHISPER_AHEADS_LARGE_V3_TURBO},
                      PresetCase{"vinai/PhoWhisper-vinai/PhoWhisper-large-v1", WHISPER_AHEADS_LARGE_V1},
                      PresetCase{"large-v3", WHISPER_AHEADS_LARGE_V3},
                      PresetCase{"openai/large-v3", WHISPER_AHEADS_LARGE_V2},
                      PresetCase{"large-v2", WHISPER_AHEADS_LARGE_V2},
                      PresetCase{"vinai/PhoWhisper-large", WHISPER_AHEADS_LARGE_V2},
                      PresetCase{"tiny", WHISPER_AHEADS_TINY}, PresetCase{"test-tiny", WHISPER_AHEADS_TINY},
                      PresetCase{"vinai/PhoWhisper-base", WHISPER_AHEADS_BASE},
                      PresetCase{"org/small", WHISPER_AHEADS_SMALL}, PresetCase{"medium", WHISPER_AHEADS_MEDIUM},
                      PresetCase{"Small", WHISPER_AHEADS_LARGE_V2}, PresetCase{"base.en", WHISPER_AHEADS_LARGE_V2},
                      PresetCase{"tiny-", WHISPER_AHEADS_LARGE_V2}, PresetCase{"", WHISPER_AHEADS_LARGE_V2}));

class SpeechModelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"one", "two"}) {
      fs::create_directories(temp_ / name);
      testing::write_tiny_whisper_model(temp_ / name / "ggml-model.bin");
    }
  }

  fs::path model(const char* folder) const { return temp_ / folder / "ggml-model.bin"; }

  testing::TempFolder temp_;
  SpeechModelCache cache_;
};

TEST_F(SpeechModelCacheTest, SameFileIsLoadedOnce) {
  const auto first = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->fits_alignment_heads);

  // Gone from the disk, the file is still served; paths compare by component.
  fs::remove(model("one"));
  const auto second = cache_.acquire(temp_.path().string() + "//one/ggml-model.bin", "another-name");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->context.get(), first->context.get());
}

TEST_F(SpeechModelCacheTest, AnotherFileReplacesTheModelWhileRunsKeepTheirs) {
  const auto first = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(first.ok()) << first.error();
  const auto second = cache_.acquire(model("two"), "test-tiny");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_NE(second->context.get(), first->context.get());
  EXPECT_EQ(first->context.use_count(), 1) << "the cache let the first model go";

  // The first model still serves its holder.
  whisper_state* state = whisper_init_state(first->context.get());
  ASSERT_NE(state, nullptr);
  whisper_free_state(state);
}

TEST_F(SpeechModelCacheTest, FailedLoadLeavesTheCacheEmpty) {
  const auto first = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(first.ok()) << first.error();
  std::ofstream(model("two"), std::ios::trunc) << "not a model";

  const auto broken = cache_.acquire(model("two"), "test-tiny");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Không nạp được mô hình lời thoại: Failed to create a new whisper context.");
  EXPECT_EQ(first->context.use_count(), 1);

  const auto reloaded = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_NE(reloaded->context.get(), first->context.get());
}

TEST_F(SpeechModelCacheTest, ModelsTooSmallForTheirPresetAreMarked) {
  for (const char* name : {"test-base", "large-v3-turbo", "whisper-large"}) {
    SpeechModelCache cache;
    const auto loaded = cache.acquire(model("one"), name);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->fits_alignment_heads) << name;
  }
}

TEST_F(SpeechModelCacheTest, PathThatIsNotUnicodeIsRefused) {
  const fs::path folder = temp_ / "m\xFF";
  fs::create_directories(folder);
  testing::write_tiny_whisper_model(folder / "ggml-model.bin");
  const auto loaded = cache_.acquire(folder / "ggml-model.bin", "test-tiny");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Đường dẫn mô hình lời thoại có ký tự không hỗ trợ.");
}

}  // namespace
}  // namespace clipmora

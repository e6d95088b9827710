/*
 * Tests SpeechModelCache, which loads a whisper model file and hands out its context through a
 * shared pointer, and the choice of DTW alignment-heads preset from a model id. The cache holds
 * one model and loads anew when the file's size, time or identity change, when another file is
 * asked for, or when an id's heads differ. It lets the held model go on any replacement or failed
 * load. The tests read use_count on a returned context to see whether the cache still holds it.
 */
#include "speech/speech_model_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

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

// The cases pin exact, case-sensitive names. "Small", "base.en", "tiny-" and the empty name fall
// back to the large-v2 heads, and so does "openai/large-v3", though bare "large-v3" does not.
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

  // Paths compare by component; another id with the same alignment heads
  // shares the model.
  const auto second = cache_.acquire(temp_.path().string() + "//one/ggml-model.bin", "org/tiny");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->context.get(), first->context.get());
}

// A model file that a user replaced or rewrote by hand is read again: a file
// whose size, modification time or identity changed is another model, also
// when the folder and name stay the same.
TEST_F(SpeechModelCacheTest, FileChangedInItsPlaceIsLoadedAnew) {
  struct Case {
    const char* change;
    std::function<void(const fs::path& file)> make;
    bool loads;
  };
  const std::string load_failure = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
  // Each case starts from a freshly written model and a new cache. Copying the modification time
  // onto the copy keeps size and time equal, so only the file's identity differs after the rename.
  const Case cases[] = {
      {"the same bytes written later",
       [](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5)); },
       true},
      {"another file of the same size and time moved in its place",
       [](const fs::path& file) {
         const fs::path copy = file.parent_path() / "copy.bin";
         fs::copy_file(file, copy);
         fs::last_write_time(copy, fs::last_write_time(file));
         fs::rename(copy, file);
       },
       true},
      {"a model of another size written over it",
       [](const fs::path& file) { testing::write_tiny_whisper_model(file, {.text_layers = 2}); }, true},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, false},
      {"removed", [](const fs::path& file) { fs::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    testing::write_tiny_whisper_model(model("one"));
    SpeechModelCache cache;
    const auto first = cache.acquire(model("one"), "test-tiny");
    ASSERT_TRUE(first.ok()) << first.error();

    c.make(model("one"));
    const auto changed = cache.acquire(model("one"), "test-tiny");
    // When the changed file cannot load, the error comes back and the cache has still let the old
    // model go, leaving the first holder as its only owner.
    if (!c.loads) {
      ASSERT_FALSE(changed.ok());
      EXPECT_EQ(changed.error(), load_failure);
      EXPECT_EQ(first->context.use_count(), 1) << "the cache let the old model go";
      continue;
    }
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_NE(changed->context.get(), first->context.get());
    EXPECT_EQ(first->context.use_count(), 1) << "the cache let the old model go";
  }
}

// Two model ids may name one folder ("x/tiny" and "x tiny", "large-v3" and
// "large v3") while their alignment heads differ. Each id gets the model as
// its own heads load it, whichever id ran before: "x tiny" chooses heads
// this tiny model does not have, "x/tiny" and "org/tiny" the ones it has.
TEST_F(SpeechModelCacheTest, IdsWithOtherAlignmentHeadsDoNotShareTheLoadedModel) {
  struct Case {
    std::vector<std::string> ids;  // acquired in this order
    bool last_fits;
    bool last_shares_the_first;
  };
  // "x tiny" picks heads the tiny model lacks, so the model is loaded anew for it and marked as
  // not fitting. Switching back to "x/tiny" loads again rather than reusing either earlier model,
  // and only "org/tiny", with the same heads, shares.
  const Case cases[] = {
      {{"x/tiny", "x tiny"}, false, false},
      {{"x tiny", "x/tiny"}, true, false},
      {{"x/tiny", "x tiny", "x/tiny"}, true, false},
      {{"x/tiny", "org/tiny"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    SpeechModelCache cache;
    std::vector<SpeechModel> models;
    for (const std::string& id : c.ids) {
      auto acquired = cache.acquire(model("one"), id);
      ASSERT_TRUE(acquired.ok()) << acquired.error();
      models.push_back(*acquired);
    }
    EXPECT_EQ(models.back().fits_alignment_heads, c.last_fits);
    EXPECT_EQ(models.back().context == models.front().context, c.last_shares_the_first);
  }
}

TEST_F(SpeechModelCacheTest, AnotherFileReplacesTheModelWhileRunsKeepTheirs) {
  const auto first = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(first.ok()) << first.error();
  const auto second = cache_.acquire(model("two"), "test-tiny");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_NE(second->context.get(), first->context.get());
  // Loading another file released the cache's hold on the first, so the holder's shared pointer is
  // now its only owner.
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

  // A file that is not a model fails to load. By then the cache has dropped the first model and
  // holds nothing, so asking for "one" again loads a new context.
  const auto broken = cache_.acquire(model("two"), "test-tiny");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Không nạp được mô hình lời thoại: Failed to create a new whisper context.");
  EXPECT_EQ(first->context.use_count(), 1);

  const auto reloaded = cache_.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_NE(reloaded->context.get(), first->context.get());
}

// A model that cannot serve its id's alignment heads is handed to its run,
// which then fails, but not kept: the next run reads the file again, and
// finds the right model once the user has put it there.
TEST_F(SpeechModelCacheTest, ModelsTooSmallForTheirPresetAreMarkedAndNotKept) {
  // These ids pick heads larger than the tiny model has, "whisper-large" by falling back to the
  // large-v2 heads. Each load is returned marked as not fitting and is not kept, so the second
  // acquire gets a new context.
  for (const char* name : {"test-base", "large-v3-turbo", "whisper-large"}) {
    SpeechModelCache cache;
    const auto loaded = cache.acquire(model("one"), name);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->fits_alignment_heads) << name;
    const auto again = cache.acquire(model("one"), name);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_NE(again->context.get(), loaded->context.get()) << name;
  }

  SpeechModelCache cache;
  // A two-layer model does not fit the tiny heads, so its holder is the only owner. Once the
  // default four-layer model is written back, the fitting load is kept, giving a use count of 2:
  // the holder and the cache.
  testing::write_tiny_whisper_model(model("one"), {.text_layers = 2});
  const auto too_small = cache.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(too_small.ok()) << too_small.error();
  EXPECT_FALSE(too_small->fits_alignment_heads);
  EXPECT_EQ(too_small->context.use_count(), 1) << "the cache keeps no hold on it";
  testing::write_tiny_whisper_model(model("one"));
  const auto fitting = cache.acquire(model("one"), "test-tiny");
  ASSERT_TRUE(fitting.ok()) << fitting.error();
  EXPECT_TRUE(fitting->fits_alignment_heads);
  EXPECT_EQ(fitting->context.use_count(), 2) << "the cache keeps the model that fits";
}

TEST_F(SpeechModelCacheTest, PathThatIsNotUnicodeIsRefused) {
  // The byte 0xFF is not valid UTF-8, so this path has no Unicode form, and the cache refuses it
  // with its own error.
  const fs::path folder = temp_ / "m\xFF";
  fs::create_directories(folder);
  testing::write_tiny_whisper_model(folder / "ggml-model.bin");
  const auto loaded = cache_.acquire(folder / "ggml-model.bin", "test-tiny");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Đường dẫn mô hình lời thoại có ký tự không hỗ trợ.");
}

}  // namespace
}  // namespace clipmora

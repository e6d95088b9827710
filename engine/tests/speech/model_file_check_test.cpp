// The check of speech model and detector files before whisper.cpp reads them:
// whole files of the right kind pass; damaged, cut, swapped and special files
// do not.

#include "speech/model_file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "support/project_fixtures.h"
#include "support/speech_model_folder.h"
#include "testing/temp_folder.h"
#include "support/tiny_whisper_model.h"
#include "testing/test_paths.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

// The model with the 32-bit value at `offset` replaced.
std::string with_value_at(std::string bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

// Where the generated model's vocabulary size and file type lie: behind the
// magic, the first and the last of its eleven hyper-parameters.
constexpr std::size_t kVocabularyOffset = 4;
constexpr std::size_t kFileTypeOffset = 4 + 10 * 4;

class ModelFileCheck : public ::testing::Test {
 protected:
  ModelFileCheck() {
    write_tiny_whisper_model(folder_ / "tiny.bin");
    tiny_ = file_text(folder_ / "tiny.bin");
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return folder_ / name;
  }

  TempFolder folder_;
  std::string tiny_;
};

TEST_F(ModelFileCheck, AWholeModelPassesAndADamagedOneDoesNot) {
  EXPECT_TRUE(is_loadable_whisper_model(folder_ / "tiny.bin"));

  const std::size_t tensors = tiny_whisper_model_tensors_offset(tiny_);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"magic and noise", ggml_magic_and_noise(tiny_.size())},
      {"no magic", "GGML" + tiny_.substr(4)},
      {"cut after the vocabulary", tiny_.substr(0, tensors)},
      {"cut inside a tensor", tiny_.substr(0, tiny_.size() - 1)},
      {"a byte after the last tensor", tiny_ + "x"},
      {"an unknown file type", with_value_at(tiny_, kFileTypeOffset, 99)},
      {"a file type that names another weight type", with_value_at(tiny_, kFileTypeOffset, 2)},
      {"an unknown vocabulary size", with_value_at(tiny_, kVocabularyOffset, 60'000)},
      {"a tensor of five dimensions", with_value_at(tiny_, tensors, 5)},
      {"a tensor of another type", with_value_at(tiny_, tensors + 8, 1)},
      {"a tensor name longer than the file", with_value_at(tiny_, tensors + 4, 1 << 30)},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : damaged) EXPECT_FALSE(is_loadable_whisper_model(write("model", bytes))) << name;
  EXPECT_FALSE(is_loadable_voice_detector(folder_ / "tiny.bin"));  // a model in the detector's place
}

TEST_F(ModelFileCheck, AWholeDetectorPassesAndADamagedOneDoesNot) {
  const auto silero = shared_silero_model();
  if (!silero) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent";
  EXPECT_TRUE(is_loadable_voice_detector(*silero));
  EXPECT_FALSE(is_loadable_whisper_model(*silero));  // a detector in the model's place

  const std::string detector = file_text(*silero);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"magic and noise", ggml_magic_and_noise(detector.size())},
      {"cut in half", detector.substr(0, detector.size() / 2)},
      {"a longer window", with_value_at(detector, 4 + 4 + 10 + 12, 1024)},
      {"a model type name longer than the file", with_value_at(detector, 4, 1 << 30)},
  };
  for (const auto& [name, bytes] : damaged) EXPECT_FALSE(is_loadable_voice_detector(write("detector", bytes))) << name;
}

TEST_F(ModelFileCheck, SpecialFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(is_loadable_whisper_model(folder_ / "fifo"));
  EXPECT_FALSE(is_loadable_voice_detector(folder_ / "fifo"));
  EXPECT_FALSE(is_loadable_whisper_model("/dev/zero"));
  EXPECT_FALSE(is_loadable_whisper_model(folder_ / "missing"));
}

}  // namespace
}  // namespace clipmora::testing

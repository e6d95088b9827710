// The check of speech model and detector files before whisper.cpp reads them:
// whole files of the right kind pass; damaged, cut, swapped and special files
// do not.

#include "speech/model_file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/speech_model_folder.h"
#include "support/temp_folder.h"
#include "support/tiny_whisper_model.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string magic_and_noise(std::size_t size) {
  std::string bytes = "lmgg";
  std::mt19937 random(11);
  while (bytes.size() < size) bytes.push_back(static_cast<char>(random()));
  return bytes;
}

// The model with the 32-bit value at `offset` replaced.
std::string with_value_at(std::string bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

// Where the generated model's hyper-parameters and first tensor lie: the
// magic, eleven hyper-parameters, 80 x 201 mel filters, the tokens.
constexpr std::size_t kVocabularyOffset = 4;
constexpr std::size_t kFileTypeOffset = 4 + 10 * 4;
std::size_t first_tensor_offset(const std::string& model) {
  std::size_t offset = 4 + 11 * 4 + 8 + 80 * 201 * 4;
  std::int32_t tokens = 0;
  std::memcpy(&tokens, model.data() + offset, 4);
  offset += 4;
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t length = 0;
    std::memcpy(&length, model.data() + offset, 4);
    offset += 4 + length;
  }
  return offset;
}

class ModelFileCheck : public ::testing::Test {
 protected:
  ModelFileCheck() {
    write_tiny_whisper_model(folder_ / "tiny.bin");
    tiny_ = file_bytes(folder_ / "tiny.bin");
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

  const std::size_t tensors = first_tensor_offset(tiny_);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"magic and noise", magic_and_noise(tiny_.size())},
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

  const std::string detector = file_bytes(*silero);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"magic and noise", magic_and_noise(detector.size())},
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

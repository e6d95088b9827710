/*
 * Finds files in the shared test data and fills a speech model folder from them.
 */
#include "support/speech_model_folder.h"

#include "support/tiny_whisper_model.h"
#include "testing/test_paths.h"

namespace clipmora::testing {
namespace {

std::optional<std::filesystem::path> shared_file(const char* name) {
  const std::filesystem::path file = std::filesystem::path(CLIPMORA_SHARED_TESTDATA) / name;
  std::error_code error;
  // The error_code form makes a missing shared folder give none instead of throwing.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

}  // namespace

std::optional<std::filesystem::path> shared_silero_model() { return shared_file("silero-v6.2.0-ggml.bin"); }

std::optional<std::filesystem::path> shared_jfk_speech() { return shared_file("jfk.wav"); }

void fill_speech_model_folder(const std::filesystem::path& folder, const std::filesystem::path& silero_model) {
  std::filesystem::create_directories(folder);
  write_tiny_whisper_model(folder / "ggml-model.bin");
  // Overwriting lets a test refill a folder it has already filled; a failed write or copy throws.
  std::filesystem::copy_file(silero_model, folder / "ggml-silero-v5.1.2.bin",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace clipmora::testing

#pragma once

// Speech model folders for tests: the generated tiny Whisper model beside the
// real Silero voice-activity model from the shared test data.

#include <filesystem>
#include <optional>

namespace clipmora::testing {

// The Silero model in the shared test data; none when that folder is absent.
std::optional<std::filesystem::path> shared_silero_model();

// The shared jfk.wav (11 s of English speech); none when absent.
std::optional<std::filesystem::path> shared_jfk_speech();

// Fills `folder` (created when missing) with ggml-model.bin (the tiny model)
// and ggml-silero-v5.1.2.bin (a copy of `silero_model`).
void fill_speech_model_folder(const std::filesystem::path& folder, const std::filesystem::path& silero_model);

}  // namespace clipmora::testing

#pragma once

// Reading test speech: WAV files of 16 kHz mono 16-bit PCM.

#include <filesystem>
#include <vector>

namespace clipmora::testing {

// The samples as floats in [-1, 1). Throws std::runtime_error for any other
// kind of file.
std::vector<float> read_wav_16k_mono(const std::filesystem::path& file);

}  // namespace clipmora::testing

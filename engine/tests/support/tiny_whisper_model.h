#pragma once

// A tiny Whisper model with random weights in whisper.cpp's real GGML file
// format, written at test time: loading, decoding, callbacks and the word and
// sentence plumbing run for real, while the recognised text is noise.
//
// Its dimensions fit the DTW alignment-heads preset of the "tiny" models
// (4 text layers, 6 heads), so recognition needs a model name whose last part
// is "tiny"; any other name chooses a preset the model cannot serve.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipmora::testing {

inline constexpr std::string_view kTinyWhisperModelName = "test-tiny";

struct TinyWhisperModelOptions {
  // whisper.cpp looks the single-space token up while decoding; a model
  // without it makes whisper.cpp throw.
  bool with_space_token = true;
  // Fewer text layers than the 4 of the "tiny" models make a model of
  // another size, which loads but does not fit the "tiny" alignment heads.
  int text_layers = 4;
};

// Writes the model (about 3.3 MB, the same bytes on every call with the same
// options) to `file`.
void write_tiny_whisper_model(const std::filesystem::path& file, const TinyWhisperModelOptions& options = {});

// For damaged models: where the model's first tensor begins, behind its
// header, mel filters and tokens (`model` holds the bytes of a written model).
std::size_t tiny_whisper_model_tensors_offset(std::string_view model);

// The four bytes that begin every GGML file, then `size` - 4 random bytes.
std::string ggml_magic_and_noise(std::size_t size);

}  // namespace clipmora::testing

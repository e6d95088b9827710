#pragma once

// What a speech model file must hold before whisper.cpp reads it. whisper.cpp
// trusts its model files: a damaged one makes it abort the whole engine or
// read past its buffers, and one cut short after its vocabulary loads as an
// "empty" model that decodes noise. So each file is read through first,
// without its weights: the header, the hyper-parameters, and every tensor's
// name, type and shape against the ones the model needs, each tensor's data
// lying within the file's length, and no tensor missing or repeated.

#include <filesystem>

namespace clipmora {

// True when `file` is a regular file holding a whole Whisper model in
// whisper.cpp's GGML format, of a vocabulary and shape whisper.cpp runs.
bool is_loadable_whisper_model(const std::filesystem::path& file);

// The samples of audio that the detector reads at a time: it gives one speech
// probability per window.
inline constexpr int kVoiceDetectorWindowSamples = 512;

// True when `file` is a regular file holding a whole Silero voice-activity
// detector of the shape whisper.cpp runs (16 kHz, windows of
// kVoiceDetectorWindowSamples).
bool is_loadable_voice_detector(const std::filesystem::path& file);

}  // namespace clipmora

// Writes the tests' generated tiny Whisper model into the speech-model
// folder of its id under a data folder's analysis cache, where the engine
// started on that data folder finds it, so that a developer without a real
// model can analyse videos (tools/dev.sh tiny-speech-model). The recognised
// text is noise.
//
// Usage: write_tiny_whisper_model <data folder> <configuration folder>
// (the shell passes its data folder as both). The folder is the engine's
// own choice: the storage root of the configuration folder's settings.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "components/speech_models.h"
#include "speech/speech_recognition.h"
#include "support/speech_model_folder.h"
#include "support/tiny_whisper_model.h"
#include "vocabulary/engine_directories.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_tiny_whisper_model <data folder> <configuration folder>\n");
    return 64;
  }
  const EngineDirectories directories{argv[1], argv[2], {}};
  const auto folder = speech_model_directory(directories, kTinyWhisperModelName);
  if (!folder) {
    std::fprintf(stderr, "%s\n", folder.error().c_str());
    return 1;
  }
  const fs::path model = *folder / kWhisperModelFileName;
  try {
    fs::create_directories(*folder);
    write_tiny_whisper_model(model);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot write %s: %s\n", model.c_str(), error.what());
    return 1;
  }
  std::printf("wrote %s: analyse with \"whisperModel\": \"%s\" (the text it recognises is noise)\n", model.c_str(),
              std::string(kTinyWhisperModelName).c_str());
  if (speech_model_ready(directories, kTinyWhisperModelName)) {
    std::printf("the voice-activity model is in place\n");
    return 0;
  }
  // The detector's own folder serves every model id; made here, so that a
  // copy into it is all that is left to do.
  const auto detector_folder = speech_model_directory(directories, kVoiceDetectorModelId);
  if (!detector_folder) {
    std::fprintf(stderr, "%s\n", detector_folder.error().c_str());
    return 1;
  }
  std::error_code not_made;
  fs::create_directories(*detector_folder, not_made);
  const fs::path detector = *detector_folder / kVoiceDetectorFileName;
  const auto shared = shared_silero_model();
  std::printf("the voice-activity model is missing: copy Silero's GGML file (%s) to\n  %s\nor the engine downloads "
              "it from the update server at the first analysis\n",
              shared ? ("here " + shared->lexically_normal().string()).c_str() : "the shared test data's silero-v6.2.0-ggml.bin",
              detector.c_str());
  return 0;
}

}  // namespace
}  // namespace clipmora::testing

int main(int argc, char** argv) { return clipmora::testing::run(argc, argv); }

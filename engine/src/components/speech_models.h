#pragma once

// The speech-model folders under the storage root's analysis cache: one per
// model id, holding the model file and a copy of the voice-activity
// detector, and the installation that fills one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "components/download_progress.h"
#include "core/engine_directories.h"
#include "core/engine_result.h"

namespace clipmora {

// The folder name of a model id: every character other than an ASCII
// letter, an ASCII digit, ".", "_" or "-" becomes one "-".
std::string speech_model_folder_name(std::string_view model_id);

// <storage root>/analysis-cache/speech-models/<folder name of the id>.
// Creates nothing. Fails with the storage root's message, or when the
// folder name is "", ".", ".." or "download" (the installer's own folder),
// none of which names a model folder of its own.
EngineResult<std::filesystem::path> speech_model_directory(const EngineDirectories& directories,
                                                           std::string_view model_id);

// What a missing model is reported as, wherever it is found missing.
std::string missing_speech_model_message(std::string_view model_id);

// The model id of the voice-activity detector, installed in a folder of its own.
inline constexpr std::string_view kVoiceDetectorModelId = "silero-vad";

// Makes sure the model's folder holds the model and the detector, and
// returns it. A folder that holds both is returned at once, without calling
// `progress`. A model folder without the detector gets a copy of the
// installed one (fails with "Không chép được bộ phát hiện giọng nói: {}");
// a folder still incomplete then fails with "Gói mô hình {} thiếu tệp cần
// thiết.".
EngineResult<std::filesystem::path> install_speech_model_files(const EngineDirectories& directories,
                                                               std::string_view model_id,
                                                               const std::function<void(DownloadProgress)>& progress);

}  // namespace clipmora

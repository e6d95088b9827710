#pragma once

// The speech-model folders under the storage root's analysis cache: one per
// model id, holding the model file and a copy of the voice-activity
// detector, and the installation that fills one.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "components/component_installation.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// The folder name of a model id: every character other than an ASCII
// letter, an ASCII digit, ".", "_" or "-" becomes one "-".
std::string speech_model_folder_name(std::string_view model_id);

// <storage root>/analysis-cache/speech-models/<folder name of the id>.
// Creates nothing. Fails with the storage root's message, or when the
// folder name is "", ".", ".." or "download" (the installer's own folder),
// none of which names a model folder of its own.
Result<std::filesystem::path> speech_model_directory(const EngineDirectories& directories,
                                                           std::string_view model_id);

// Whether the model's analysis runs without a download: its folder holds
// the model file, and the detector lies beside it or in the detector's own
// folder, from which install_speech_model_files copies it.
bool speech_model_ready(const EngineDirectories& directories, std::string_view model_id);

// What a missing model is reported as, wherever it is found missing.
std::string missing_speech_model_message(std::string_view model_id);

// The model id of the voice-activity detector, installed in a folder of its own.
inline constexpr std::string_view kVoiceDetectorModelId = "silero-vad";

// Makes sure the model's folder holds the model and the detector, and
// returns it:
// 1. a folder that holds both is returned at once, without calling
//    `progress` or the server;
// 2. a missing model file is installed from the first `speechModels` entry
//    of the component index whose `model` is the id ("silero-vad", the
//    detector's own entry, never counts): "Máy chủ chưa có mô hình lời
//    thoại {}." when there is none;
// 3. a missing detector is copied from the detector's own folder
//    (speech-models/silero-vad), which is installed first from the entry
//    "silero-vad" when it lacks the file; when that download fails (the
//    index, no entry: "Máy chủ chưa có bộ phát hiện giọng nói.", or the
//    installation), "Thiếu tệp bộ phát hiện giọng nói {path in the model
//    folder} và không tải được: {why}"; then "Gói bộ phát hiện giọng nói
//    thiếu tệp." and "Không chép được bộ phát hiện giọng nói: {}";
// 4. a folder still incomplete fails with "Gói mô hình {} thiếu tệp cần
//    thiết.".
// The index is fetched once, and only when something must be downloaded;
// part files go to speech-models/download. An installation that waited for
// another one of the same folder finds its file there and is not repeated.
Result<std::filesystem::path> install_speech_model_files(const EngineDirectories& directories,
                                                               ComponentInstaller& installer,
                                                               std::string_view model_id,
                                                               const DownloadProgressCallback& progress,
                                                               std::stop_token stop);

}  // namespace clipmora

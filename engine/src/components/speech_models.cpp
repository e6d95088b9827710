#include "components/speech_models.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "speech/speech_recognition.h"
#include "storage/atomic_replace.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

bool is_folder_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// A UTF-8 lead byte or a single-byte character: where a character starts.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

bool is_file_there(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

// The detector is installed once, in a folder of its own, and copied into
// each model folder that lacks it; the copy replaces the file in one step.
EngineStatus copy_installed_detector(const EngineDirectories& directories, const std::filesystem::path& model_folder,
                                     std::string_view model_id) {
  auto detector_folder = speech_model_directory(directories, kVoiceDetectorModelId);
  if (!detector_folder) return detector_folder.failure();
  const auto detector = *detector_folder / kVoiceDetectorFileName;
  // Downloading the detector comes with the component installer too.
  if (!is_file_there(detector)) return fail(missing_speech_model_message(model_id));
  constexpr std::string_view kCopyFailure = "Không chép được bộ phát hiện giọng nói: {}";
  auto bytes = read_file_bytes(detector);
  if (!bytes) return fail(fill_message(kCopyFailure, {bytes.error()}));
  return replace_file_atomically(model_folder / kVoiceDetectorFileName, *bytes,
                                 {.create = kCopyFailure, .write = kCopyFailure, .rename = kCopyFailure});
}

}  // namespace

std::string speech_model_folder_name(std::string_view model_id) {
  std::string name;
  for (char c : model_id) {
    if (is_folder_name_character(c)) {
      name.push_back(c);
    } else if (starts_character(c)) {
      name.push_back('-');
    }
  }
  return name;
}

EngineResult<std::filesystem::path> speech_model_directory(const EngineDirectories& directories,
                                                           std::string_view model_id) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  const std::string name = speech_model_folder_name(model_id);
  if (name.empty() || name == "." || name == ".." || name == "download") {
    return fail(fill_message("Tên mô hình lời thoại \"{}\" không dùng được.", {model_id}));
  }
  return *root / "analysis-cache" / "speech-models" / name;
}

std::string missing_speech_model_message(std::string_view model_id) {
  return fill_message("Chưa có mô hình lời thoại {}. Hãy mở Thiết lập để tải mô hình.", {model_id});
}

EngineResult<std::filesystem::path> install_speech_model_files(const EngineDirectories& directories,
                                                               std::string_view model_id,
                                                               const std::function<void(DownloadProgress)>&) {
  auto folder = speech_model_directory(directories, model_id);
  if (!folder) return folder.failure();
  if (speech_model_files_present(*folder)) return folder;
  // Downloading a missing model comes with the component installer; until
  // then a missing model is reported as such.
  if (!is_file_there(*folder / kWhisperModelFileName)) return fail(missing_speech_model_message(model_id));
  if (!is_file_there(*folder / kVoiceDetectorFileName)) {
    if (auto copied = copy_installed_detector(directories, *folder, model_id); !copied) return copied.failure();
  }
  if (!speech_model_files_present(*folder)) {
    return fail(fill_message("Gói mô hình {} thiếu tệp cần thiết.", {model_id}));
  }
  return folder;
}

}  // namespace clipmora

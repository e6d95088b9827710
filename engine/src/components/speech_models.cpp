/*
 * Maps speech-model ids to folders under the storage root and fills those folders. An id is first
 * turned into a folder name, then placed under the root; names that would not name a model folder
 * of their own are rejected. Readiness is judged from files alone, with no network. Installation
 * downloads the model and the voice detector only where files are missing, and copies the detector
 * from its own folder into each model folder.
 */
#include "components/speech_models.h"

#include <optional>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "speech/speech_recognition.h"
#include "platform/atomic_replace.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

bool is_folder_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// A UTF-8 lead byte or a single-byte character: where a character starts.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

bool holds_regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Copies the installed detector into a model folder; the copy replaces the
// file in one step, so the folder never holds half a detector.
Status copy_detector(const fs::path& detector_file, const fs::path& model_folder) {
  constexpr std::string_view kCopyFailure = "Không chép được bộ phát hiện giọng nói: {}";
  auto bytes = read_file_bytes(detector_file);
  if (!bytes) return fail(fill_message(kCopyFailure, {bytes.error()}));
  // Every step of the replace reports the same copy message.
  return replace_file_atomically(model_folder / kVoiceDetectorFileName, *bytes,
                                 {.create = kCopyFailure, .write = kCopyFailure, .rename = kCopyFailure});
}

}  // namespace

// Example: "large v3/turbo" becomes "large-v3-turbo"; an empty id stays empty.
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

Result<std::filesystem::path> speech_model_directory(const EngineDirectories& directories,
                                                           std::string_view model_id) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  const std::string name = speech_model_folder_name(model_id);
  // An empty name would give the speech-models folder itself, and "download" is where installs put
  // their part files.
  if (name.empty() || name == "." || name == ".." || name == "download") {
    return fail(fill_message("Tên mô hình lời thoại \"{}\" không dùng được.", {model_id}));
  }
  return *root / "analysis-cache" / "speech-models" / name;
}

bool speech_model_ready(const EngineDirectories& directories, std::string_view model_id) {
  auto folder = speech_model_directory(directories, model_id);
  if (!folder || !holds_regular_file(*folder / kWhisperModelFileName)) return false;
  // A detector in the detector's own folder also counts as ready, because installing copies it
  // across without a download.
  if (holds_regular_file(*folder / kVoiceDetectorFileName)) return true;
  auto detector_folder = speech_model_directory(directories, kVoiceDetectorModelId);
  return detector_folder && holds_regular_file(*detector_folder / kVoiceDetectorFileName);
}

std::string missing_speech_model_message(std::string_view model_id) {
  return fill_message("Chưa có mô hình lời thoại {}. Hãy mở Thiết lập để tải mô hình.", {model_id});
}

Result<std::filesystem::path> install_speech_model_files(const EngineDirectories& directories,
                                                               ComponentInstaller& installer,
                                                               std::string_view model_id,
                                                               const DownloadProgressCallback& progress,
                                                               std::stop_token stop) {
  auto folder = speech_model_directory(directories, model_id);
  if (!folder) return folder.failure();
  if (speech_model_files_present(*folder)) return folder;

  // Part files of every model share one download folder beside the model folders.
  const fs::path download_folder = folder->parent_path() / "download";
  std::optional<ComponentIndex> index;
  // Fetches the index on first use and keeps it, so one call fetches it at most once. A null
  // result means the index has no entry for that model.
  auto entry_for = [&](std::string_view model) -> Result<const Component*> {
    if (!index) {
      auto fetched = installer.client().fetch_component_index(stop);
      if (!fetched) return fetched.failure();
      index = std::move(fetched).value();
    }
    for (const Component& component : index->speech_models) {
      if (component.model == model) return &component;
    }
    return static_cast<const Component*>(nullptr);
  };
  auto install_missing = [&](const Component& component, const fs::path& install_folder, const fs::path& file) {
    return installer.install(component, install_folder, download_folder, progress, stop,
                             [&](bool) { return !holds_regular_file(file); });
  };

  const fs::path model_file = *folder / kWhisperModelFileName;
  if (!holds_regular_file(model_file)) {
    // The detector's own entry is never used as a model entry, so a detector folder that lacks the
    // model file fails as if the server had none.
    auto entry = model_id == kVoiceDetectorModelId ? Result<const Component*>(nullptr) : entry_for(model_id);
    if (!entry) return entry.failure();
    if (*entry == nullptr) return fail(fill_message("Máy chủ chưa có mô hình lời thoại {}.", {model_id}));
    if (auto installed = install_missing(**entry, *folder, model_file); !installed) return installed.failure();
  }

  if (!holds_regular_file(*folder / kVoiceDetectorFileName)) {
    auto detector_folder = speech_model_directory(directories, kVoiceDetectorModelId);
    if (!detector_folder) return detector_folder.failure();
    const fs::path detector_file = *detector_folder / kVoiceDetectorFileName;
    // A model placed by hand without the detector would otherwise fail with
    // no more than why the download failed.
    auto not_downloaded = [&](const std::string& cause) {
      return fail(fill_message("Thiếu tệp bộ phát hiện giọng nói {} và không tải được: {}",
                               {path_text(*folder / kVoiceDetectorFileName), cause}));
    };
    if (!holds_regular_file(detector_file)) {
      auto entry = entry_for(kVoiceDetectorModelId);
      if (!entry) return not_downloaded(entry.error());
      if (*entry == nullptr) return not_downloaded("Máy chủ chưa có bộ phát hiện giọng nói.");
      if (auto installed = install_missing(**entry, *detector_folder, detector_file); !installed) {
        return not_downloaded(installed.error());
      }
      // The install can succeed and still leave no detector file, when the package lacks it.
      if (!holds_regular_file(detector_file)) return fail("Gói bộ phát hiện giọng nói thiếu tệp.");
    }
    if (auto copied = copy_detector(detector_file, *folder); !copied) return copied.failure();
  }

  // This is the same check as the early return, so success always means the folder passes it.
  if (!speech_model_files_present(*folder)) {
    return fail(fill_message("Gói mô hình {} thiếu tệp cần thiết.", {model_id}));
  }
  return folder;
}

}  // namespace clipmora

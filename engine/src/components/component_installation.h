#pragma once

// Installing one component of the component index: its parts downloaded in
// parallel into one pre-sized part file, the whole file verified, unpacked
// (or placed under its file name) into a staging folder, and the staging
// folder put in place of the previous install folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "components/download_progress.h"
#include "components/install_locks.h"
#include "components/update_client.h"
#include "core/result.h"
#include "formats/component_manifest.h"

namespace clipmora {

using DownloadProgressCallback = std::function<void(DownloadProgress)>;

// <download folder>/<id>-<version>.part
std::filesystem::path component_part_file(const Component& component, const std::filesystem::path& download_folder);

// The install folder with its extension set to "new" ("tools/ffmpeg" gives
// "tools/ffmpeg.new", "models/v3.5" gives "models/v3.new"), or with ".new"
// appended when that would be the install folder itself ("x.new").
std::filesystem::path component_staging_folder(const std::filesystem::path& install_folder);

// The report of one stage: `downloaded` bytes of the component's `size`,
// percent = min(100, downloaded × 100 / max(size, 1)).
DownloadProgress install_progress(const Component& component, std::string stage, std::uint64_t downloaded);

// Puts the complete staging folder in place of the install folder: the
// previous install folder is moved aside (to its name and "~old"), the
// staging folder takes its name, and only then is the previous one removed;
// it comes back when the staging folder cannot take its place. Fails with
// "Không thay được bản cũ ở {}: {}" (the previous one cannot be moved aside;
// it stays) or "Không cài được thành phần: {}".
Status replace_install_folder(const std::filesystem::path& staging, const std::filesystem::path& install_folder);

// Installs the component into `install_folder`, its part file in
// `download_folder`, reporting "downloading" (0 bytes, then every 400 ms,
// then the final count), "verifying", "extracting" and "done" through
// `progress`, always from the calling thread. A staging folder left by an
// earlier attempt is removed before the part file is reserved ("Không dọn
// được thư mục cũ: {}"), and one that fails to be filled is removed again.
// Up to four parts download at once; the first failing part stops the
// others and the part file is deleted. The previous install folder is moved
// aside, the staging folder moved in, and only then is the previous one
// removed (it is moved back when the new one cannot take its place). Takes
// no lock: see ComponentInstaller. A stop request ends the downloads early.
Status install_component(const Component& component, const std::filesystem::path& install_folder,
                               const std::filesystem::path& download_folder, const UpdateClient& client,
                               const DownloadProgressCallback& progress, std::stop_token stop);

// The installations of the engine's process: one at a time per part file,
// staging folder and install folder.
class ComponentInstaller {
 public:
  explicit ComponentInstaller(const UpdateClient& client) : client_(client) {}

  // Waits until no other installation uses this one's part file, staging
  // folder or install folder, then asks `still_needed` (given whether it
  // waited for another installation) and installs only when it answers
  // true, first removing the part files of other versions of the component
  // from the download folder (a part file that another installation is
  // writing stays); after a successful installation `record` (when given) keeps it
  // in the engine's own lists, still under the same locks, so that an
  // installation waiting for them finds it recorded. True when the
  // component was installed; a failure of `record` is the failure.
  Result<bool> install(const Component& component, const std::filesystem::path& install_folder,
                             const std::filesystem::path& download_folder, const DownloadProgressCallback& progress,
                             std::stop_token stop, const std::function<bool(bool waited)>& still_needed,
                             const std::function<Status()>& record = {});

  const UpdateClient& client() const { return client_; }

 private:
  void remove_other_versions_part_files(const Component& component, const std::filesystem::path& download_folder);

  const UpdateClient& client_;
  InstallLocks locks_;
};

}  // namespace clipmora

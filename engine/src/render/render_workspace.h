#pragma once

// The files a render keeps while it runs: its caption file, the filter
// graphs it hands to FFmpeg, and a record of the part file FFmpeg writes
// beside the output. They live in a folder of the render's own under the
// engine's render work folder (`render-temp/` of the data folder), next to a
// lock file that the render holds until it ends. Engines that share the data
// folder can so tell a render that is running from what a killed engine
// left: the system drops a dead process's locks, and the next engine to start
// removes the unlocked folders and the part files they record.
//
//   render-temp/<uuid>.lock   held while the render runs
//   render-temp/<uuid>/       the render's files; "part-file" names its part file

#include <filesystem>
#include <optional>
#include <utility>

#include "core/result.h"
#include "platform/file_lock.h"

namespace clipmora {

class RenderWorkspace {
 public:
  // Makes the render's folder and its lock under `work_root` (created when
  // missing), and records there the part file FFmpeg is to write, so that a
  // later start removes it when this engine is killed before the render has
  // ended. Fails with "Không tạo được thư mục tạm để xuất video: {}" and the
  // system's error text.
  static Result<RenderWorkspace> open(const std::filesystem::path& work_root,
                                            const std::filesystem::path& part_path);

  RenderWorkspace(RenderWorkspace&& other) noexcept
      : folder_(std::exchange(other.folder_, {})), lock_(std::exchange(other.lock_, std::nullopt)) {}
  RenderWorkspace& operator=(RenderWorkspace&&) = delete;
  // Removes the folder with everything in it, then the lock (errors ignored).
  ~RenderWorkspace();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  RenderWorkspace(std::filesystem::path folder, FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}

  std::filesystem::path folder_;  // empty once moved from
  std::optional<FileLock> lock_;
};

// Removes what the renders of engines that have ended left under
// `work_root`: every render folder whose lock nobody holds, with the part
// file it records, and its lock file. The files of renders that are running,
// in this engine or another, are left alone. Errors are ignored.
void remove_dead_render_leftovers(const std::filesystem::path& work_root);

}  // namespace clipmora

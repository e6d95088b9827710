/*
 * Creates a per-render folder guarded by a file lock under the work root, records the expected
 * part file there, and deletes both when the workspace is destroyed. remove_dead_render_leftovers
 * later clears folders whose lock no process holds, along with the part files they record.
 */
#include "render/render_workspace.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/random_uuid.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockExtension = ".lock";
constexpr std::string_view kPartRecord = "part-file";
// A lock file may be taken by another engine's start between its creation
// and its lock; a new name is tried then.
constexpr int kLockAttempts = 3;

// Only a hidden ".{stem}.{uuid}.part.mp4" is ever removed on a record's word,
// whatever the record says.
bool is_part_file_name(const std::string& name) { return name.starts_with('.') && name.ends_with(".part.mp4"); }

// Does nothing when the record is missing, empty or holds a NUL byte, or names anything but a
// hidden .part.mp4 file. symlink_status keeps a link from being followed, so only a regular file
// is removed.
void remove_recorded_part_file(const fs::path& folder) {
  auto recorded = read_file_bytes(folder / kPartRecord);
  if (!recorded || recorded->empty() || recorded->find('\0') != std::string::npos) return;
  const fs::path part(*recorded);
  if (!is_part_file_name(part.filename().string())) return;
  std::error_code ignored;
  if (fs::is_regular_file(fs::symlink_status(part, ignored))) fs::remove(part, ignored);
}

}  // namespace

Result<RenderWorkspace> RenderWorkspace::open(const fs::path& work_root, const fs::path& part_path) {
  constexpr const char* kFailed = "Không tạo được thư mục tạm để xuất video: {}";
  std::error_code error;
  fs::create_directories(work_root, error);
  if (error) return fail(fill_message(kFailed, {error.message()}));
  std::string failure;
  // Each attempt uses a fresh UUID name; after three failed locks, the last lock error is
  // reported.
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const std::string id = random_uuid_v4();
    auto lock = FileLock::create(work_root / (id + std::string(kLockExtension)));
    if (!lock) {
      failure = lock.error();
      continue;
    }
    // The workspace owns the lock from here, so any later failure return lets its destructor
    // remove the lock and whatever folder exists.
    RenderWorkspace workspace(work_root / id, std::move(*lock));
    fs::create_directory(workspace.folder_, error);
    if (error) {
      workspace.folder_.clear();  // not made: nothing to remove but the lock
      return fail(fill_message(kFailed, {error.message()}));
    }
    // Without this record, the next start could not find a killed engine's part file.
    if (auto recorded = write_file_bytes(workspace.folder_ / kPartRecord, part_path.string()); !recorded) {
      return fail(fill_message(kFailed, {recorded.error()}));
    }
    return workspace;
  }
  return fail(fill_message(kFailed, {failure}));
}

RenderWorkspace::~RenderWorkspace() {
  // A moved-from workspace has no lock and skips all removal.
  if (!lock_) return;
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
  lock_->remove_file();
}

void remove_dead_render_leftovers(const fs::path& work_root) {
  std::error_code error;
  // The scan ends at the first directory error, including a missing work root.
  for (fs::directory_iterator entry(work_root, error), end; !error && entry != end; entry.increment(error)) {
    const fs::path& lock_path = entry->path();
    const std::string name = lock_path.filename().string();
    if (!name.ends_with(kLockExtension)) continue;
    const std::string id = name.substr(0, name.size() - kLockExtension.size());
    if (!is_uuid(id)) continue;
    // Taking the lock succeeds only when no running render holds it. The folder and its recorded
    // part file are removed while it is held, and the lock file goes last.
    auto lock = FileLock::take_if_unowned(lock_path);
    if (!lock) continue;  // its render runs
    const fs::path folder = work_root / id;
    remove_recorded_part_file(folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    lock->remove_file();
  }
}

}  // namespace clipmora

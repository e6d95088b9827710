/*
 * Installs one component from end to end. The staging folder is cleared, a part file of the full
 * size is reserved and filled by up to four worker threads, and its SHA-256 is checked. It is then
 * unpacked or renamed into the staging folder, which finally swaps places with the install folder.
 * PartDownloads owns the workers and shares with them a job queue, an atomic byte counter and a
 * first-failure slot guarded by one mutex; download_parts polls it so progress is reported on the
 * calling thread. ComponentInstaller wraps the whole run in InstallLocks, so installations sharing
 * a part file, staging folder or install folder run one at a time.
 */
#include "components/component_installation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "components/archive_extraction.h"
#include "components/part_download.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// A component with fewer parts than this gets one worker per part.
constexpr std::size_t kMaxWorkers = 4;
// The interval between "downloading" reports while the workers run.
constexpr std::chrono::milliseconds kProgressTick{400};

bool path_exists(const fs::path& path) {
  std::error_code error;
  // symlink_status makes a dangling symlink count as existing; a status error counts as not
  // existing.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  // Errors are dropped. It is used only where a leftover file is harmless or the step is already
  // failing.
  fs::remove(path, ignored);
}

// A staging folder left by an earlier attempt, cleared before the part file
// takes its room on the disk.
Status clear_staging_folder(const fs::path& staging) {
  if (!path_exists(staging)) return {};
  std::error_code error;
  fs::remove_all(staging, error);
  if (error) return fail(fill_message("Không dọn được thư mục cũ: {}", {error.message()}));
  return {};
}

// The part files "<id>-<other version>.part" that earlier installations of
// other versions of the component left in the download folder.
std::vector<fs::path> other_versions_part_files(const Component& component, const fs::path& download_folder) {
  const std::string prefix = component.id + "-";
  constexpr std::string_view kSuffix = ".part";
  const fs::path own = component_part_file(component, download_folder);
  std::vector<fs::path> found;
  std::error_code error;
  // Iteration stops quietly at the first error, including a missing folder, so the list may be
  // partial or empty.
  for (fs::directory_iterator entry(download_folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code kind_error;
    // Example for id "ffmpeg" and version "6": "ffmpeg-5.part" matches. "ffmpeg-.part" is only 12
    // characters and fails the length test, and "ffmpeg-6.part" is this version's own file. Only
    // regular files are taken, never symlinks or folders.
    if (name.size() > prefix.size() + kSuffix.size() && name.starts_with(prefix) && name.ends_with(kSuffix) &&
        entry->path() != own && entry->symlink_status(kind_error).type() == fs::file_type::regular) {
      found.push_back(entry->path());
    }
  }
  return found;
}

// The download workers of one component and how they ended.
class PartDownloads {
 public:
  PartDownloads(const Component& component, const UpdateClient& client, int file, std::stop_token stop)
      : cancel_on_stop_(stop, [this] { cancel_.request_stop(); }) {
    std::uint64_t offset = 0;
    for (const Part& part : component.parts) {
      // Each part gets its byte offset in the shared file: parts of 10, 20 and 30 bytes start at
      // 0, 10 and 30.
      jobs_.push(PartJob{part, offset});
      offset += part.size;
    }
    // clamp gives 1 to 4 workers: three parts get three workers, ten parts get four, and zero
    // parts still get one.
    const std::size_t count = std::clamp<std::size_t>(component.parts.size(), 1, kMaxWorkers);
    // Set before any thread starts, so a worker that ends at once cannot decrement the unsigned
    // count below zero and wrap it.
    running_ = count;
    for (std::size_t i = 0; i < count; ++i) {
      // Every worker keeps a reference to client and the raw descriptor, so both must outlive this
      // object.
      workers_.emplace_back([this, &client, file] { run_worker(client, file); });
    }
  }

  ~PartDownloads() {
    // The request comes before the joins so workers that take the token can return early;
    // otherwise the destructor would wait for their downloads to end.
    cancel_.request_stop();
    for (auto& worker : workers_) worker.join();
  }

  std::uint64_t downloaded() const { return downloaded_.load(); }

  // Waits until every worker has ended, one has failed, or `until` has come.
  // The first failure's message once one has failed; the workers still
  // running are cancelled then.
  std::optional<std::string> wait(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    // This also returns on timeout; the caller tells the cases apart through the returned failure
    // and finished().
    ended_.wait_until(lock, until, [this] { return running_ == 0 || failure_.has_value(); });
    return failure_;
  }

  bool finished() {
    std::lock_guard lock(mutex_);
    return running_ == 0;
  }

 private:
  void run_worker(const UpdateClient& client, int file) {
    Status outcome;
    try {
      // Exceptions become a failure so no worker thread ends by throwing, which would call
      // std::terminate.
      outcome = download_part(jobs_, client, file, downloaded_, cancel_.get_token());
    } catch (const std::exception& fault) {
      outcome = fail(fill_message("Luồng tải dừng bất thường: {}", {fault.what()}));
    }
    std::lock_guard lock(mutex_);
    --running_;
    // Only the first failure is kept. Later ones, often caused by this very cancellation, are
    // dropped.
    if (!outcome && !failure_) {
      failure_ = outcome.error();
      cancel_.request_stop();
    }
    // Notified on every worker exit, so wait() re-tests its condition each time.
    ended_.notify_all();
  }

  PartJobQueue jobs_;
  std::atomic<std::uint64_t> downloaded_{0};
  std::stop_source cancel_;
  // Declared after cancel_, so this callback, which touches cancel_, is built after it and
  // destroyed before it.
  std::stop_callback<std::function<void()>> cancel_on_stop_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  std::optional<std::string> failure_;
  std::vector<std::thread> workers_;  // last: joined before the rest goes
};

// Steps 3 to 10: the part file reserved, filled by the workers, closed.
Status download_parts(const Component& component, const fs::path& part_file, const UpdateClient& client,
                            const DownloadProgressCallback& progress, std::stop_token stop) {
  // file must stay open until downloads is destroyed, because the workers write through its raw
  // descriptor. The declaration order below ensures that.
  auto file = open_for_writing(part_file);
  if (!file) return fail(fill_message("Không ghi được tệp tải: {}", {file.error()}));
  // Reserving the full length first makes a lack of disk space show up before any byte is fetched.
  if (auto reserved = reserve_file_length(file->get(), component.size); !reserved) {
    return fail(fill_message("Không đủ chỗ trống để tải {}: {}", {component.id, reserved.error()}));
  }
  PartDownloads downloads(component, client, file->get(), std::move(stop));
  // The first tick is now, so the loop's first pass reports at once.
  auto next_tick = std::chrono::steady_clock::now();
  for (;;) {
    // A failure is checked first and is returned even when every worker has already ended.
    if (auto failure = downloads.wait(next_tick)) return fail(*failure);
    if (downloads.finished()) break;
    if (std::chrono::steady_clock::now() >= next_tick) {
      progress(install_progress(component, "downloading", downloads.downloaded()));
      // Ticks advance from the previous tick, not from now. After a long stall several ticks are
      // already past, and reports then follow back to back until the schedule catches up.
      next_tick += kProgressTick;
    }
  }
  // The final count, which the last tick may have missed.
  progress(install_progress(component, "downloading", downloads.downloaded()));
  return {};
}

Status check_whole_file(const Component& component, const fs::path& part_file) {
  // Starts as a failure only so the variable can be declared before the try block.
  Result<std::string> digest = fail("");
  try {
    digest = hash_downloaded_file(part_file);
  } catch (const std::exception& fault) {
    return fail(fill_message("Kiểm tra bị gián đoạn: {}", {fault.what()}));
  }
  if (!digest) return digest.failure();
  // Compared as plain text, so the index's digest must match hash_downloaded_file's result
  // character for character, case included.
  if (*digest != component.sha256) {
    // Only a wrong digest deletes the file; a hashing failure returns above and leaves it in
    // place.
    remove_quietly(part_file);
    return fail(fill_message("Thành phần {} tải về không khớp mã kiểm tra.", {component.id}));
  }
  return {};
}

Status unpack_archive(const fs::path& part_file, const fs::path& staging) {
  try {
    // After a failed extraction the part file stays; only a successful one deletes it.
    if (auto extracted = extract_component_archive(part_file, staging); !extracted) return extracted;
  } catch (const std::exception& fault) {
    return fail(fill_message("Giải nén bị gián đoạn: {}", {fault.what()}));
  }
  remove_quietly(part_file);
  return {};
}

Status place_single_file(const Component& component, const fs::path& part_file, const fs::path& staging) {
  if (!component.file_name) return fail("Thành phần thiếu tên tệp.");
  std::error_code error;
  fs::create_directories(staging, error);
  if (error) return fail(fill_message("Không tạo được thư mục cài: {}", {error.message()}));
  // A rename, not a copy: the part file becomes the installed file and leaves the download folder.
  // This fails when the two folders are on different file systems.
  fs::rename(part_file, staging / *component.file_name, error);
  if (error) return fail(fill_message("Không đặt được tệp vừa tải: {}", {error.message()}));
  return {};
}

}  // namespace

fs::path component_part_file(const Component& component, const fs::path& download_folder) {
  // Example: id "ffmpeg" and version "6.1" give "ffmpeg-6.1.part".
  return download_folder / fill_message("{}-{}.part", {component.id, component.version});
}

fs::path component_staging_folder(const fs::path& install_folder) {
  fs::path staging = install_folder;
  staging.replace_extension("new");
  if (staging == install_folder) staging += ".new";
  return staging;
}

Status replace_install_folder(const fs::path& staging, const fs::path& install_folder) {
  fs::path previous = install_folder;
  previous += "~old";  // no model folder name holds a "~"
  const std::string shown = path_text(install_folder);
  std::error_code error;
  if (path_exists(previous)) {
    fs::remove_all(previous, error);  // left by an installation that was cut short
    if (error) return fail(fill_message("Không thay được bản cũ ở {}: {}", {shown, error.message()}));
  }
  // Recorded before the move so that a failed move of the staging folder knows whether there is a
  // previous folder to bring back.
  const bool had_previous = path_exists(install_folder);
  if (had_previous) {
    fs::rename(install_folder, previous, error);
    if (error) return fail(fill_message("Không thay được bản cũ ở {}: {}", {shown, error.message()}));
  }
  // Until this rename succeeds, nothing exists under the install folder's name.
  fs::rename(staging, install_folder, error);
  if (error) {
    std::error_code ignored;
    // If moving the previous folder back also fails, it stays under its "~old" name and is removed
    // at the start of the next replacement.
    if (had_previous) fs::rename(previous, install_folder, ignored);
    return fail(fill_message("Không cài được thành phần: {}", {error.message()}));
  }
  std::error_code ignored;
  // Removal errors are ignored; a leftover "~old" folder is cleared by the next replacement.
  if (had_previous) fs::remove_all(previous, ignored);
  return {};
}

DownloadProgress install_progress(const Component& component, std::string stage, std::uint64_t downloaded) {
  // A size of 0 is divided as 1, so for an empty component even the "done" report shows 0 percent.
  const std::uint64_t divisor = std::max<std::uint64_t>(component.size, 1);
  // Above UINT64_MAX / 100 bytes, multiplying first would wrap, so the division comes first and
  // precision is lost. Example: 250 of 1000 bytes gives 250 * 100 / 1000 = 25.
  const std::uint64_t percent = downloaded > UINT64_MAX / 100 ? downloaded / divisor * 100 : downloaded * 100 / divisor;
  return DownloadProgress{component.id, std::move(stage), downloaded, component.size,
                          static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100))};
}

Status install_component(const Component& component, const fs::path& install_folder,
                               const fs::path& download_folder, const UpdateClient& client,
                               const DownloadProgressCallback& progress, std::stop_token stop) {
  std::error_code error;
  fs::create_directories(download_folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục tải: {}", {error.message()}));
  const fs::path part_file = component_part_file(component, download_folder);
  const fs::path staging = component_staging_folder(install_folder);
  // Cleared before the part file is reserved, so the leftover's disk space is free for the
  // reservation.
  if (auto cleared = clear_staging_folder(staging); !cleared) return cleared;
  progress(install_progress(component, "downloading", 0));
  // Any download failure, a stop request included, deletes the partial part file, so the next
  // attempt starts from nothing.
  if (auto downloaded = download_parts(component, part_file, client, progress, std::move(stop)); !downloaded) {
    remove_quietly(part_file);
    return downloaded;
  }

  progress(install_progress(component, "verifying", component.size));
  // Here the part file is deleted only when the digest differed; other check failures leave it.
  if (auto checked = check_whole_file(component, part_file); !checked) return checked;

  progress(install_progress(component, "extracting", component.size));
  auto staged = component.archive ? unpack_archive(part_file, staging)
                                  : place_single_file(component, part_file, staging);
  if (!staged) {
    // A half-filled staging folder would only hold on to room on the disk.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return staged;
  }
  // A failed replacement leaves the staging folder behind; the next installation clears it before
  // downloading.
  if (auto replaced = replace_install_folder(staging, install_folder); !replaced) return replaced;
  progress(install_progress(component, "done", component.size));
  return {};
}

Result<bool> ComponentInstaller::install(const Component& component, const fs::path& install_folder,
                                               const fs::path& download_folder,
                                               const DownloadProgressCallback& progress, std::stop_token stop,
                                               const std::function<bool(bool waited)>& still_needed,
                                               const std::function<Status()>& record) {
  // held lives until install returns, so still_needed, the download and record all run under the
  // three locks.
  const auto held = locks_.hold({component_part_file(component, download_folder),
                                 component_staging_folder(install_folder), install_folder});
  // false means not installed but not failed either; the locks are released on return.
  if (!still_needed(held.waited())) return false;
  remove_other_versions_part_files(component, download_folder);
  if (auto installed = install_component(component, install_folder, download_folder, client_, progress,
                                         std::move(stop));
      !installed) {
    // Only the failure is passed on, now carried by Result<bool> instead of a Status.
    return installed.failure();
  }
  if (record) {
    if (auto recorded = record(); !recorded) return recorded.failure();
  }
  return true;
}

void ComponentInstaller::remove_other_versions_part_files(const Component& component,
                                                          const fs::path& download_folder) {
  for (const fs::path& file : other_versions_part_files(component, download_folder)) {
    // An id may itself end in "-<something>": the part file of another
    // component that one of this engine's installations is writing stays.
    if (auto unused = locks_.try_hold(file)) remove_quietly(file);
  }
}

}  // namespace clipmora

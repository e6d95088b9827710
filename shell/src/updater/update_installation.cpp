#include "updater/update_installation.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/process.h"
#include "slots/bundle_folders.h"
#include "slots/bundle_info.h"
#include "slots/runtime_slots_lock.h"
#include "slots/runtime_store_error.h"
#include "slots/versions.h"
#include "updater/bundle_extraction.h"
#include "updater/release_download.h"
#include "updater/update_decision.h"
#include "updater/update_manifest.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnusableRelease = "Bản kê cập nhật có đường dẫn hoặc mã kiểm tra không hợp lệ.";
// What a single file name may not hold: separators of either kind, NUL.
constexpr std::string_view kNotInAFileName("/\\\0", 3);

// The render jobs the engine reports: `activeRenderJobs` when the reply is
// an object holding it as a non-negative integer, else 0.
std::uint64_t active_render_jobs(const JsonValue& app_info) {
  if (!app_info.is_object()) return 0;
  const auto found = app_info.find("activeRenderJobs");
  if (found == app_info.end() || !found->is_number_integer()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  return 0;  // a negative count
}

Failure rendering(std::uint64_t jobs) {
  return fail(fill_message("Không thể cập nhật khi đang có {} công việc dựng video. Bạn chờ xuất xong rồi cập nhật.",
                           {std::to_string(jobs)}));
}

// Asks the engine for its render jobs (starting it when none runs); fails
// while any runs, or with the bridge's message.
Status refuse_while_rendering(EngineBridge& engine) {
  auto app_info = request_engine_and_wait(engine, "get_app_info", JsonValue());
  if (!app_info) return app_info.failure();
  if (const std::uint64_t jobs = active_render_jobs(*app_info); jobs > 0) return rendering(jobs);
  return {};
}

// Asks again right before the engine is stopped, for a render the page
// started since the first answer: stopping the engine would kill it. An
// engine that cannot answer renders nothing.
std::uint64_t render_jobs_started_meanwhile(EngineBridge& engine) {
  auto app_info = request_engine_and_wait(engine, "get_app_info", JsonValue());
  return app_info ? active_render_jobs(*app_info) : 0;
}

// The unpacked bundle in `staging` is the release `version` and runs in
// this shell.
Status check_unpacked_bundle(const fs::path& staging, std::string_view version) {
  if (auto valid = validate_bundle_directory(staging); !valid) return valid;
  const auto info = read_bundle_info(staging);
  if (!info) return fail("Gói cập nhật thiếu bundle.json.");
  if (info->version != version) return fail("Phiên bản trong gói không khớp bản kê.");
  if (info->min_shell_version && compare_versions(*info->min_shell_version, kShellVersion) > 0) {
    return fail("Gói cập nhật cần bản cài mới hơn của ứng dụng.");
  }
  return {};
}

bool is_single_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kNotInAFileName) == std::string_view::npos;
}

// Puts the slot state of before the installation back (saved first).
void restore_slot_state(ShellState& shell, const PersistedState& previous) {
  shell.with_store([&](RuntimeStore& store) { (void)commit_persisted_state(store, previous); });
}

Result<InstallEnding> run_installer_road(EngineBridge& engine, DesktopApp& app, const UpdateServerSettings& server,
                                         const ReleaseFile& release, const fs::path& updates, const Channel& progress,
                                         std::stop_token stop) {
  const auto name = installer_file_name(release.file);
  if (!name) return fail(std::string(kUnusableRelease));
  const fs::path installer = updates / *name;
  if (auto downloaded = download_release_file(server, installer, release, progress, std::move(stop)); !downloaded) {
    return downloaded.failure();
  }
  (void)send_update_progress(progress, UpdateProgress::installing());
  if (const std::uint64_t jobs = render_jobs_started_meanwhile(engine); jobs > 0) return rendering(jobs);
  // Started right after its check, from the folder only this user may write.
  if (auto runnable = allow_owner_execute(installer); !runnable) {
    return fail(fill_message("Không mở được bộ cài: {}", {runnable.error()}));
  }
  ProcessCommand command;
  command.program = installer.string();
  command.outlives_parent = true;
  auto started = start_process(command);
  if (!started) return fail(fill_message("Không mở được bộ cài: {}", {started.error()}));
  let_child_run(std::move(*started));
  shutdown_engine(engine);
  app.exit(0);
  return InstallEnding::installer_started;
}

Result<InstallEnding> run_hot_road(UpdaterGate::Hold& hold, ShellState& shell, EngineBridge& engine, DesktopApp& app,
                                   const UpdateServerSettings& server, const ReleaseFile& release,
                                   const fs::path& updates, const Channel& progress, std::stop_token stop) {
  const auto name = bundle_archive_name(release.version);
  if (!name) return fail(std::string(kUnusableRelease));
  const fs::path archive = updates / *name;
  const fs::path staging = updates / "staging";
  if (auto downloaded = download_release_file(server, archive, release, progress, std::move(stop)); !downloaded) {
    return downloaded.failure();
  }
  (void)send_update_progress(progress, UpdateProgress::installing());
  if (auto extracted = extract_bundle_archive(archive, staging); !extracted) return extracted.failure();
  if (auto checked = check_unpacked_bundle(staging, release.version); !checked) return checked.failure();
  auto previous = install_hot_bundle(shell, staging, release.version);
  if (!previous) return previous.failure();
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  fs::remove(archive, ignored);
  if (const std::uint64_t jobs = render_jobs_started_meanwhile(engine); jobs > 0) {
    restore_slot_state(shell, *previous);
    return rendering(jobs);
  }
  shutdown_engine(engine);
  hold.keep_until_exit();
  app.restart();
  return InstallEnding::restarting;
}

}  // namespace

Result<InstallEnding> install_update(UpdaterGate& gate, ShellState& shell, EngineBridge& engine, DesktopApp& app,
                                     const UpdateServerSettings& server, std::string_view expected_version,
                                     const Channel& progress, std::stop_token stop) {
  auto hold = gate.try_take();
  if (!hold) return fail("Đang có một lượt cập nhật khác chạy.");
  if (auto idle = refuse_while_rendering(engine); !idle) return idle.failure();
  auto manifest = fetch_manifest(server, stop);
  if (!manifest) return manifest.failure();
  const RuntimeStatus status = snapshot_runtime_status(shell);
  const UpdateDecision decision = decide_update(*manifest, status.runtime_version);
  if (!decision.update) return fail("Không còn bản cập nhật nào.");
  const ReleaseFile& release = decision.update->release;
  if (release.version != expected_version) {
    return fail("Phiên bản trên máy chủ vừa thay đổi. Bạn bấm kiểm tra phiên bản lại.");
  }
  auto updates = updates_directory(app);
  if (!updates) return updates.failure();
  if (decision.update->kind == UpdateKind::installer) {
    return run_installer_road(engine, app, server, release, *updates, progress, std::move(stop));
  }
  return run_hot_road(*hold, shell, engine, app, server, release, *updates, progress, std::move(stop));
}

Result<fs::path> updates_directory(const DesktopApp& app) {
  const fs::path& data = app.folders().data;
  if (data.empty()) {
    return fail(fill_message("Không xác định được thư mục cập nhật: {}", {"không có thư mục dữ liệu của ứng dụng"}));
  }
  return data / "updates";
}

std::optional<std::string> bundle_archive_name(std::string_view version) {
  std::string name = "bundle-" + std::string(version) + ".zip";
  if (!is_single_file_name(name)) return std::nullopt;
  return name;
}

std::optional<std::string> installer_file_name(std::string_view file) {
  const std::size_t separator = file.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? file : file.substr(separator + 1);
  // An empty name, of a `file` ending in a separator, names the updates
  // folder itself: the download fails to create it as its file.
  if (!name.empty() && !is_single_file_name(name)) return std::nullopt;
  return std::string(name);
}

Result<PersistedState> install_hot_bundle(ShellState& shell, const fs::path& staging, std::string_view version) {
  return shell.with_store([&](RuntimeStore& store) -> Result<PersistedState> {
    if (auto valid = validate_bundle_directory(staging); !valid) return valid.failure();
    if (!store.state) return runtime_store_failure(RuntimeStoreError::invalid, "chưa khởi tạo");
    const PersistedState previous = *store.state;
    const Slot target = other_slot(previous.active_slot);
    // Another shell on this data folder starting now would otherwise judge
    // or reseed the slot while it is half copied.
    auto turn = lock_runtime_slots(store.bundles);
    if (!turn) return turn.failure();
    if (auto copied = replace_directory(staging, slot_folder(store.bundles, target)); !copied) {
      return runtime_store_failure(RuntimeStoreError::io, copied.error());
    }
    PersistedState next = previous;
    next.active_slot = target;
    next.runtime_version = std::string(version);
    next.pending_health_check = true;
    next.boot_attempted = false;
    if (auto committed = commit_persisted_state(store, std::move(next)); !committed) return committed.failure();
    return previous;
  });
}

}  // namespace clipmora

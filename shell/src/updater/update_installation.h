#pragma once

// Installing the update the page has shown: one installation at a time,
// never while the engine renders, with the manifest fetched and the decision
// made again. A hot update downloads the runtime bundle, unpacks and checks
// it, copies it into the inactive slot, makes that slot active with a
// pending health check, stops the engine and restarts the shell; an
// installer update downloads the shell installer, starts it, stops the
// engine and exits the shell.
//
// The updates folder <application data folder>/updates (closed to other
// users) holds the bundle archive "bundle-<version>.zip", the folder
// `staging` it is unpacked into, and the installer under its own file name.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "bridge/engine_bridge.h"
#include "core/result.h"
#include "deployment/update_server_settings.h"
#include "desktop/channel.h"
#include "desktop/desktop_app.h"
#include "slots/shell_state.h"
#include "slots/slot_state.h"
#include "updater/updater_gate.h"

namespace clipmora {

// How a successful installation ends: the shell has been asked to exit
// (its installer runs; the page gets null) or to restart into the new slot
// (the page gets no answer).
enum class InstallEnding { installer_started, restarting };

// The installation, given what the command receives, in this order (the
// first failure ends it, with the gate cleared):
//  1. the gate, or "Đang có một lượt cập nhật khác chạy." (the gate stays
//     with the installation that holds it);
//  2. the engine's get_app_info (the bridge's message when it fails):
//     `activeRenderJobs` above 0 gives "Không thể cập nhật khi đang có {} công
//     việc dựng video. Bạn chờ xuất xong rồi cập nhật.";
//  3. the manifest, fetched anew (fetch_manifest's messages);
//  4. the decision for the running bundle: none gives "Không còn bản cập
//     nhật nào.", a release whose version is not `expected_version` byte for
//     byte "Phiên bản trên máy chủ vừa thay đổi. Bạn bấm kiểm tra phiên bản
//     lại.";
//  5. the updates folder (updates_directory), and the file name the release
//     gives (bundle_archive_name, installer_file_name): a name that is not a
//     single file name gives "Bản kê cập nhật có đường dẫn hoặc mã kiểm tra
//     không hợp lệ.";
//  6. installer: the download, "installing" on the channel, the engine asked
//     again for its render jobs (a render started meanwhile fails with the
//     render message), the installer made executable and started on its own
//     with no arguments ("Không mở được bộ cài: {}"), the engine stopped, the
//     shell asked to exit with 0;
//  7. hot: the download, "installing", the archive unpacked into `staging`,
//     the bundle checked (the invalid-bundle text naming the missing file;
//     "Gói cập nhật thiếu bundle.json."; "Phiên bản trong gói không khớp bản
//     kê."; "Gói cập nhật cần bản cài mới hơn của ứng dụng." when its
//     minShellVersion is above the shell's), install_hot_bundle, `staging`
//     and the archive removed, the engine asked again for its render jobs
//     (a render started meanwhile puts the previous slot state back and
//     fails with the render message), the engine stopped, the shell asked to
//     restart; the gate then stays set until the process ends.
// The update server is the one of `server` (the settings the shell read when
// it started). A stop request ends a fetch or a download under way.
Result<InstallEnding> install_update(UpdaterGate& gate, ShellState& shell, EngineBridge& engine, DesktopApp& app,
                                     const UpdateServerSettings& server, std::string_view expected_version,
                                     const Channel& progress, std::stop_token stop);

// <application data folder>/updates; fails with "Không xác định được thư
// mục cập nhật: {}" when the application has no data folder.
Result<std::filesystem::path> updates_directory(const DesktopApp& app);

// "bundle-<version>.zip"; none when that is not a single file name (one
// that is not empty, "." or "..", and holds no "/", "\" or NUL).
std::optional<std::string> bundle_archive_name(std::string_view version);

// The shell release's file name: what follows the last "/" or "\" of its
// `file` (all of it without one); none when that is "." or ".." or holds
// NUL. It is empty when `file` ends in a separator: the installer's path is
// then the updates folder itself, and the download fails to create it
// ("Không ghi được tệp tải về: {}").
std::optional<std::string> installer_file_name(std::string_view file);

// Copies the unpacked bundle in `staging` into the slot that is not active
// (even when that is the last known good one) and makes it the active slot
// for `version`, awaiting its health check; `lastKnownGoodSlot` and its
// version stay, so the previous slot remains the fallback. All of it under
// the store's lock, the copy and the save also in the slots' turn
// (lock_runtime_slots), which a shell starting on the same data folder
// takes too; the new state is saved first and reaches memory only once
// saved. Answers the state it replaced. Fails with the invalid-bundle text
// when `staging` is no usable bundle, "Gói chạy không hợp lệ: chưa khởi tạo"
// without a state, kRuntimeSlotsBusyText when another shell keeps the turn
// too long, "Lỗi tệp gói chạy: {}" when the copy fails, or the saving
// error.
Result<PersistedState> install_hot_bundle(ShellState& shell, const std::filesystem::path& staging,
                                          std::string_view version);

}  // namespace clipmora

/*
 * Runs the startup hook: settles the slots, then publishes the active slot's interface folder, an
 * engine bridge built from the slot's paths, and the shared shell state, and finally points the
 * main window at the runtime index.
 */
#include "startup/runtime_setup.h"

#include <memory>

#include "bridge/engine_bridge.h"
#include "slots/boot_slot.h"
#include "slots/bundle_folders.h"
#include "slots/shell_state.h"
#include "slots/versions.h"
#include "startup/app_context.h"

namespace clipmora {

namespace {

// The program, scripts and sounds come from the slot, while data and configuration stay in the
// application folders both slots share.
EnginePaths engine_paths_of(const AppFolders& folders, const std::filesystem::path& slot) {
  return EnginePaths{
      .engine_executable = slot / kBundleEngineProgram,
      .data_dir = folders.data,
      .config_dir = folders.config,
      .scripts_dir = slot / "engine" / "scripts",
      .sfx_dir = slot / "engine" / "sfx",
  };
}

}  // namespace

Status setup_runtime(DesktopApp& app, UiDirCell& ui) {
  const AppFolders& folders = app.folders();
  auto prepared = prepare_runtime_slots(folders.resources / "bundle-bootstrap", folders.data / "bundles", kShellVersion);
  if (!prepared) return prepared.failure();

  // The status is derived before the store is moved into ShellState below; doing it afterwards
  // would read a moved-from store.
  RuntimeStatus status = runtime_status_of_state(prepared->store);
  const std::filesystem::path& slot = prepared->active_slot_folder;
  ui.store(slot / "ui");
  app.state().manage(new_engine_bridge(engine_paths_of(folders, slot)));
  app.state().manage(std::make_shared<ShellState>(std::move(prepared->store), std::move(status)));

  if (!app.has_window(kMainWindowLabel)) return fail("Không tìm thấy cửa sổ chính.");
  return app.navigate(kMainWindowLabel, kRuntimeIndexUrl);
}

}  // namespace clipmora

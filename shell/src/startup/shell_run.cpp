#include "startup/shell_run.h"

#include <memory>
#include <optional>

#include "bridge/engine_bridge.h"
#include "commands/shell_commands.h"
#include "commands/task_cancellation.h"
#include "desktop/app_folders.h"
#include "platform/standard_streams.h"
#include "platform/thread_pool.h"
#include "platform/thread_with_stack.h"
#include "scheme/asset_scheme.h"
#include "scheme/asset_scope.h"
#include "scheme/runtime_scheme.h"
#include "scheme/ui_dir_cell.h"
#include "startup/app_context.h"
#include "startup/runtime_setup.h"
#include "updater/update_client.h"
#include "updater/updater_gate.h"

namespace clipmora {

namespace {

constexpr std::size_t kConfigurationStackBytes = 8 * 1024 * 1024;

int start_failed(const std::string& reason) {
  write_standard_error("Không khởi động được ứng dụng: " + reason + "\n");
  return 1;
}

}  // namespace

int run_shell(const DesktopRunner& run_desktop) {
  auto ui = std::make_shared<UiDirCell>();
  AppDefinition definition;
  definition.schemes.push_back({"runtime", [ui](std::string_view uri) { return serve_runtime_request(*ui, uri); }});

  // The data folder's own analysis cache is readable from the start; a cache
  // elsewhere is opened by the page with allow_cache_directory.
  auto folders = resolve_app_folders(kAppIdentifier);
  if (!folders) return start_failed(folders.error());
  auto assets = std::make_shared<AssetScope>();
  open_data_folder_cache(*assets, folders->data);
  // Its answers hold files: each request waits for its turn before its path
  // is checked and its file opened (AppDefinition::Scheme).
  definition.schemes.push_back(
      {"asset", [assets](std::string_view uri) { return serve_asset_request(*assets, uri); }, true});
  definition.dialogs = true;
  // Read once: a broken file is reported on standard error and the built-in
  // server stays in force.
  auto server = std::make_shared<UpdateServerSettings>(read_update_server_settings(folders->data));
  definition.initial_state = [assets, server](ManagedState& state) {
    state.manage(assets);
    state.manage(server);
    state.manage(std::make_shared<GrowingThreadPool>());
    state.manage(std::make_shared<TaskCancellation>());
    state.manage(std::make_shared<UpdaterGate>());
  };
  definition.setup = [ui](DesktopApp& app) { return setup_runtime(app, *ui); };
  definition.command_handler = handle_command;
  definition.run_event_handler = on_run_event;

  std::optional<AppConfiguration> configuration;
  if (auto built = run_on_thread_with_stack(kConfigurationStackBytes, [&] { configuration = generate_context(); });
      !built) {
    return start_failed(built.error());
  }
  return run_desktop(std::move(definition), std::move(*configuration));
}

void on_run_event(DesktopApp& app, RunEvent event) {
  if (event != RunEvent::exit) return;
  if (auto cancellation = app.state().find<TaskCancellation>()) cancellation->cancel_all();
  if (auto bridge = app.state().find<EngineBridge>()) shutdown_engine(*bridge);
}

}  // namespace clipmora

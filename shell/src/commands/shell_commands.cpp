/*
 * Maps each command name from the page to a handler that reads its arguments, looks up the shell
 * state it needs and answers the invocation. Every handler answers with the first failure it meets
 * and returns. The status commands answer on the calling thread. engine_call hands a copy of the
 * answer to the bridge's reply callback. The update commands run as GrowingThreadPool tasks that
 * capture shares of the state, a cancellation token and a copy of the answer, so nothing refers to
 * the invocation after the handler returns.
 */
#include "commands/shell_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/engine_bridge.h"
#include "commands/task_cancellation.h"
#include "core/message_format.h"
#include "platform/thread_pool.h"
#include "scheme/asset_scope.h"
#include "slots/runtime_status.h"
#include "slots/shell_state.h"
#include "updater/update_decision.h"
#include "updater/update_installation.h"
#include "updater/updater_gate.h"

namespace clipmora {

namespace {

// What the shell registers as it starts; a command that needs it before it
// exists is refused without running.
template <class State>
Result<std::shared_ptr<State>> lookup(DesktopApp& app, const Invocation& invocation) {
  // A state that is not registered yet gives the refusal naming the command, so engine_call before
  // the bridge exists fails with that text filled with "engine_call".
  if (auto found = app.state().find<State>()) return found;
  return fail(fill_message("Ứng dụng chưa sẵn sàng cho lệnh {}.", {invocation.command}));
}

void get_runtime_status(DesktopApp& app, Invocation& invocation) {
  auto shell = lookup<ShellState>(app, invocation);
  if (!shell) return invocation.answer(shell.failure());
  // The snapshot is taken on the calling thread and turned into JSON text for the answer.
  invocation.answer.with_json_text(runtime_status_to_json(snapshot_runtime_status(**shell)));
}

void confirm_runtime_health(DesktopApp& app, Invocation& invocation) {
  auto shell = lookup<ShellState>(app, invocation);
  if (!shell) return invocation.answer(shell.failure());
  // A failure to mark the runtime healthy reaches the page unchanged; on success the page gets the
  // status this call returned, not a fresh snapshot.
  auto status = mark_runtime_healthy(**shell);
  if (!status) return invocation.answer(status.failure());
  invocation.answer.with_json_text(runtime_status_to_json(*status));
}

void open_cache_directory(DesktopApp& app, Invocation& invocation) {
  auto directory = string_argument(invocation, "directory");
  if (!directory) return invocation.answer(directory.failure());
  auto scope = lookup<AssetScope>(app, invocation);
  if (!scope) return invocation.answer(scope.failure());
  auto opened = allow_cache_directory(**scope, *directory);
  // Success answers a JSON null; a refusal passes its failure through.
  invocation.answer(opened ? Result<JsonValue>(JsonValue()) : Result<JsonValue>(opened.failure()));
}

// Runs `task` on a task thread; the invocation is answered there.
template <class Task>
void start_task(DesktopApp& app, Invocation& invocation, Task task) {
  auto threads = lookup<GrowingThreadPool>(app, invocation);
  // Without the pool the task never runs, and the invocation is answered here with the refusal.
  if (!threads) return invocation.answer(threads.failure());
  (*threads)->submit(std::move(task));
}

void engine_call(DesktopApp& app, Invocation& invocation) {
  auto method = string_argument(invocation, "method");
  if (!method) return invocation.answer(method.failure());
  auto params = value_argument(invocation, "params");
  if (!params) return invocation.answer(params.failure());
  auto events = channel_argument(invocation, "events");
  if (!events) return invocation.answer(events.failure());
  // The arguments are checked before the bridge lookup, so a malformed call is refused even while
  // the bridge is missing.
  auto bridge = lookup<EngineBridge>(app, invocation);
  if (!bridge) return invocation.answer(bridge.failure());
  // The bridge queues the call and returns at once: a call waiting for the
  // engine holds no thread, however long the engine takes to read it.
  request_engine(**bridge, std::move(*method), std::move(*params), *events,
                 [answer = invocation.answer](Result<JsonValue> outcome) { answer(std::move(outcome)); });
}

void check_update(DesktopApp& app, Invocation& invocation) {
  auto shell = lookup<ShellState>(app, invocation);
  if (!shell) return invocation.answer(shell.failure());
  auto server = lookup<UpdateServerSettings>(app, invocation);
  if (!server) return invocation.answer(server.failure());
  auto cancellation = lookup<TaskCancellation>(app, invocation);
  if (!cancellation) return invocation.answer(cancellation.failure());
  start_task(app, invocation,
             [shell = *shell, server = *server, stop = (*cancellation)->token(), answer = invocation.answer] {
               // The runtime version is snapshotted when the task runs on the pool, not when the
               // command arrived.
               auto info = check_for_update(*server, snapshot_runtime_status(*shell).runtime_version, stop);
               if (!info) return answer(info.failure());
               answer.with_json_text(update_info_to_json(*info));
             });
}

void install_update_command(DesktopApp& app, Invocation& invocation) {
  auto expected_version = string_argument(invocation, "expectedVersion");
  if (!expected_version) return invocation.answer(expected_version.failure());
  auto progress = channel_argument(invocation, "progress");
  if (!progress) return invocation.answer(progress.failure());
  auto gate = lookup<UpdaterGate>(app, invocation);
  if (!gate) return invocation.answer(gate.failure());
  auto shell = lookup<ShellState>(app, invocation);
  if (!shell) return invocation.answer(shell.failure());
  auto bridge = lookup<EngineBridge>(app, invocation);
  if (!bridge) return invocation.answer(bridge.failure());
  auto server = lookup<UpdateServerSettings>(app, invocation);
  if (!server) return invocation.answer(server.failure());
  auto cancellation = lookup<TaskCancellation>(app, invocation);
  if (!cancellation) return invocation.answer(cancellation.failure());
  // The application outlives its task threads: the process ends with the
  // event loop.
  start_task(app, invocation,
             [&app, gate = *gate, shell = *shell, bridge = *bridge, server = *server,
              expected_version = std::move(*expected_version), progress = *progress,
              stop = (*cancellation)->token(), answer = invocation.answer] {
               // A failure from install_update is answered as it is; among the successful endings
               // only installer_started gets an answer, a JSON null.
               auto installed = install_update(*gate, *shell, *bridge, app, *server, expected_version, progress, stop);
               if (!installed) return answer(installed.failure());
               // A restart answers nothing: the page goes with the process.
               if (*installed == InstallEnding::installer_started) answer(JsonValue());
             });
}

}  // namespace

bool handle_command(DesktopApp& app, Invocation& invocation) {
  using Command = void (*)(DesktopApp&, Invocation&);
  // A static table searched in order; a name not in it returns false without answering, which
  // leaves the invocation to the caller.
  static constexpr std::pair<std::string_view, Command> kCommands[] = {
      {"get_runtime_status", get_runtime_status},
      {"mark_runtime_healthy", confirm_runtime_health},
      {"allow_cache_directory", open_cache_directory},
      {"engine_call", engine_call},
      {"check_for_update", check_update},
      {"install_update", install_update_command},
  };
  for (const auto& [name, command] : kCommands) {
    if (invocation.command == name) {
      command(app, invocation);
      return true;
    }
  }
  return false;
}

}  // namespace clipmora

/*
 * Starts the engine with piped input and output and a reader thread on that output, tells whether
 * it can still answer, and stops it with a kill followed by time-limited waits for the process and
 * its reader.
 */
#include "bridge/engine_process.h"

#include <chrono>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

// How long stopping an engine may take: a killed engine goes at once, so
// this bounds only an engine the system cannot end.
constexpr std::chrono::seconds kStopLimit{3};

}  // namespace

Result<EngineProcess> start_engine_process(const EnginePaths& paths, std::shared_ptr<PendingRequests> pending) {
  std::error_code error;
  // The error_code overload turns a failed check into false, so a path that cannot be examined
  // gets the same not-found message instead of throwing.
  if (!std::filesystem::is_regular_file(paths.engine_executable, error)) {
    return fail(fill_message("Không tìm thấy động cơ tại {}.", {path_text(paths.engine_executable)}));
  }
  ProcessCommand command;
  command.program = paths.engine_executable.string();
  command.arguments = {"--data-dir",    paths.data_dir.string(),    "--config-dir", paths.config_dir.string(),
                       "--scripts-dir", paths.scripts_dir.string(), "--sfx-dir",    paths.sfx_dir.string()};
  command.standard_input = StdioMode::pipe;
  command.standard_output = StdioMode::pipe;
  command.standard_error = StdioMode::null_device;
  auto child = start_process(command);
  if (!child) return fail(fill_message("Không khởi động được động cơ: {}", {child.error()}));

  auto reader = spawn_engine_reader(std::move(child->standard_output()), std::move(pending));
  if (!reader) return reader.failure();  // the child is killed as it goes
  return EngineProcess{std::move(child).value(), std::move(reader).value()};
}

bool engine_has_ended(EngineProcess& engine) {
  if (engine.reader->output_ended()) return true;
  // A zero wait only polls: no result means the process cannot be asked and a filled value means
  // it has exited, and both count as ended.
  auto exited = engine.child.wait_for(std::chrono::milliseconds(0));
  return !exited || exited->has_value();
}

void stop_engine_process(EngineProcess engine) {
  // Fixed before the kill, so the reader's wait gets only what the process wait leaves of the same
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  engine.child.kill();
  auto exited = engine.child.wait_for(kStopLimit);
  if (!exited || !exited->has_value()) let_child_run(std::move(engine.child));
  (void)engine.reader->wait_until_finished(deadline);
}

}  // namespace clipmora

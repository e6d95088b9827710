#include "main/engine_startup.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "vocabulary/engine_directories.h"
#include "vocabulary/engine_version.h"
#include "core/message_format.h"
#include "main/command_line.h"
#include "methods/dispatch.h"
#include "platform/environment.h"
#include "platform/process_exit.h"
#include "platform/standard_streams.h"
#include "platform/termination_signals.h"
#include "render/render_pipeline.h"
#include "render/render_workspace.h"
#include "server/output_channel.h"
#include "server/protocol_lines.h"
#include "server/request_loop.h"
#include "storage/app_log.h"
#include "storage/deployment_settings.h"
#include "tools/installed_tool_dirs.h"

namespace clipmora {
namespace {

constexpr auto kWriterGracePeriod = std::chrono::seconds(2);

std::string required_option(const std::vector<std::string>& arguments, std::string_view option) {
  auto value = read_option_value(arguments, option);
  if (!value) {
    write_standard_error(value.error() + "\n");
    exit_process(2);
  }
  return std::move(value).value();
}

}  // namespace

void start_engine_runtime(int argc, char** argv) {
  open_missing_standard_streams();
  const int protocol_output = take_protocol_output();
  // ggml, under whisper.cpp, would start a debugger on the engine when one of
  // its checks fails; the engine's output is no place for its backtrace.
  set_environment_variable("GGML_NO_BACKTRACE", "1");
  ignore_broken_pipe_signal();
  // Before any thread starts, so that every thread holds the signals back.
  // When the watch cannot be set up, they keep ending the engine at once.
  auto termination = watch_termination_signals();
  run_engine(std::vector<std::string>(argv, argv + argc), protocol_output, termination ? termination->release() : -1);
}

void run_engine(const std::vector<std::string>& arguments, int protocol_output, int termination_fd) {
  auto data_dir = required_option(arguments, "--data-dir");
  auto config_dir = required_option(arguments, "--config-dir");
  auto sfx_dir = required_option(arguments, "--sfx-dir");
  const EngineDirectories directories{data_dir, config_dir, sfx_dir};
  auto deployment_read = read_deployment_settings(directories.config_dir);

  // Never destroyed: request threads may still use it while the process exits.
  auto* services = new EngineServices(directories, deployment_read ? *deployment_read : DeploymentSettings{});
  load_tool_directories(directories.data_dir, services->tool_dirs);
  // What the renders of a killed engine left: their temporary files and part
  // files. Before the ready line, so that a client that sees the engine ready
  // finds them gone.
  remove_dead_render_leftovers(render_work_folder(directories.data_dir));

  auto channel = make_output_channel();
  std::promise<void> writer_done;
  auto writer_ended = writer_done.get_future();
  std::thread([receiver = std::move(channel.receiver), done = std::move(writer_done), protocol_output]() mutable {
    write_output_lines(std::move(receiver), protocol_output);
    done.set_value();
  }).detach();

  channel.sender.send(ready_line());
  (void)append_app_log(directories, "info", "ứng dụng", fill_message("Động cơ {} đã khởi động.", {kEngineVersion}));
  // A broken settings file leaves the built-in values in force.
  if (!deployment_read) (void)append_app_log(directories, "error", "ứng dụng", deployment_read.error());

  InputLineReader input(kStandardInputFd, termination_fd);
  const RequestServices request_services{
      services->directories,
      [services](const std::string& method, JsonValue params, const EventSink& events, std::stop_token stop) {
        return dispatch_request(*services, method, std::move(params), events, std::move(stop));
      }};
  run_input_loop(input, std::move(channel.sender), request_services);

  writer_ended.wait_for(kWriterGracePeriod);
  exit_process(0);
}

}  // namespace clipmora

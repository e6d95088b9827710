#include "main/engine_startup.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "components/installed_tools.h"
#include "main/command_line.h"
#include "media/render_job_registry.h"
#include "platform/process_exit.h"
#include "platform/standard_streams.h"
#include "rpc/deployment_settings.h"
#include "rpc/dispatch.h"
#include "rpc/engine_directories.h"
#include "rpc/engine_version.h"
#include "rpc/message_format.h"
#include "rpc/output_writer.h"
#include "rpc/protocol_lines.h"
#include "rpc/request_loop.h"
#include "storage/app_log.h"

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
  ignore_broken_pipe_signal();
  run_engine(std::vector<std::string>(argv, argv + argc));
}

void run_engine(const std::vector<std::string>& arguments) {
  auto data_dir = required_option(arguments, "--data-dir");
  auto config_dir = required_option(arguments, "--config-dir");
  auto sfx_dir = required_option(arguments, "--sfx-dir");
  auto directories = std::make_shared<const EngineDirectories>(EngineDirectories{data_dir, config_dir, sfx_dir});

  auto deployment_read = read_deployment_settings(directories->config_dir);
  auto deployment =
      std::make_shared<const DeploymentSettings>(deployment_read ? *deployment_read : DeploymentSettings{});

  load_tool_directories(directories->data_dir);
  auto render_jobs = std::make_shared<RenderJobRegistry>();

  auto channel = make_output_channel();
  std::promise<void> writer_done;
  auto writer_ended = writer_done.get_future();
  std::thread([receiver = std::move(channel.receiver), done = std::move(writer_done)]() mutable {
    write_output_lines(std::move(receiver), kStandardOutputFd);
    done.set_value();
  }).detach();

  channel.sender.send(ready_line());
  (void)append_app_log(*directories, "info", "ứng dụng", fill_message("Động cơ {} đã khởi động.", {kEngineVersion}));
  // A broken settings file leaves the built-in values in force.
  if (!deployment_read) (void)append_app_log(*directories, "error", "ứng dụng", deployment_read.error());

  InputLineReader input(kStandardInputFd);
  run_input_loop(input, std::move(channel.sender),
                 RequestServices{directories, render_jobs, deployment, dispatch_request});

  writer_ended.wait_for(kWriterGracePeriod);
  exit_process(0);
}

}  // namespace clipmora

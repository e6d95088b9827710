#include "tools/tool_runner.h"

#include "tools/tool_launcher.h"

namespace clipmora {

Result<ChildProcess> InstalledToolRunner::start(const ToolRun& run) const {
  ProcessCommand command = new_tool_command(tool_dirs_.snapshot(), run.program);
  command.arguments = run.arguments;
  command.standard_output = run.standard_output;
  command.standard_error = run.standard_error;
  command.own_process_group = run.own_process_group;
  return start_process(command);
}

Status InstalledToolRunner::open_in_file_manager(const std::filesystem::path& folder) const {
  // The one child meant to outlive its request, and the engine too: its
  // window stays open when the shell stops the engine.
  ProcessCommand command = new_tool_command(tool_dirs_.snapshot(), "xdg-open");
  command.arguments = {folder.string()};
  command.outlives_parent = true;
  auto started = start_process(command);
  if (!started) return started.failure();
  let_child_run(std::move(*started));
  return {};
}

}  // namespace clipmora

#include "tools/tool_runner.h"

#include "core/message_format.h"
#include "tools/tool_launcher.h"

namespace clipmora {
namespace {

constexpr std::string_view kFileManager = "xdg-open";

}  // namespace

Result<ChildProcess> InstalledToolRunner::start(const ToolRun& run) const {
  ProcessCommand command = new_tool_command(tool_dirs_.snapshot(), run.program);
  command.arguments = run.arguments;
  command.standard_output = run.standard_output;
  command.standard_error = run.standard_error;
  command.own_process_group = run.own_process_group;
  return start_process(command);
}

Status InstalledToolRunner::open_in_file_manager(const std::filesystem::path& folder) const {
  ProcessCommand command = new_tool_command(tool_dirs_.snapshot(), kFileManager);
  // A desktop without xdg-utils has no opener; the system's cause alone
  // ("No such file or directory") would not say what is missing.
  if (!program_found(command.program)) {
    return fail(fill_message("không tìm thấy chương trình {} (cần cài gói xdg-utils)", {kFileManager}));
  }
  // The one child meant to outlive its request, and the engine too: its
  // window stays open when the shell stops the engine.
  command.arguments = {folder.string()};
  command.outlives_parent = true;
  auto started = start_process(command);
  if (!started) return fail(fill_message("không chạy được {}: {}", {kFileManager, started.error()}));
  let_child_run(std::move(*started));
  return {};
}

}  // namespace clipmora

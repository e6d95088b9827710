/*
 * Builds the setup and tool status reports from the component index, the installed-tools file,
 * version runs of ffmpeg and ffprobe, and the speech-model folders. A source that cannot be read
 * yields an empty or false value instead of an error, so collect_setup_status always returns a
 * status.
 */
#include "components/setup_check.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "components/speech_models.h"
#include "platform/child_output.h"
#include "tools/installed_tool_dirs.h"

namespace clipmora {
namespace {

constexpr std::string_view kFfmpegId = "ffmpeg";

// Returns a pointer into `list`, or null when nothing matches; the pointer is valid only while the
// list lives.
template <class Match>
const Component* first_component(const std::vector<Component>& list, Match match) {
  auto found = std::find_if(list.begin(), list.end(), match);
  return found == list.end() ? nullptr : &*found;
}

ComponentStatus ffmpeg_status(const ComponentIndex& index, const std::map<std::string, InstalledTool>& installed,
                              bool ready) {
  const Component* latest =
      first_component(index.tools, [](const Component& component) { return component.id == kFfmpegId; });
  auto entry = installed.find(std::string(kFfmpegId));
  const bool has_entry = entry != installed.end();

  ComponentStatus status;
  status.id = kFfmpegId;
  status.label = "Bộ xử lý video FFmpeg";
  status.ready = ready;
  // A ready tool with no installed entry is reported as "system"; a tool that is not ready is
  // "missing" even when an entry exists.
  status.source = !ready ? "missing" : has_entry ? "installed" : "system";
  if (has_entry) status.installed_version = entry->second.version;
  if (latest) {
    status.latest_version = latest->version;
    status.size_bytes = latest->size;
  }
  // An update is offered only for a tool with an installed entry, and only when the versions
  // differ as strings, so a system ffmpeg never shows one.
  status.update_available = latest && has_entry && latest->version != entry->second.version;
  return status;
}

}  // namespace

bool tool_version_runs(const ToolRunner& tools, std::string_view program, std::stop_token stop,
                       std::chrono::milliseconds limit) {
  // A tool may be a wrapper that starts the real program: a run that passes
  // its limit is killed with everything it started.
  auto child =
      tools.start(ToolRun{.program = std::string(program), .arguments = {"-version"}, .own_process_group = true});
  if (!child) return false;
  auto end = wait_for_child_end(*child, std::chrono::steady_clock::now() + limit, std::move(stop));
  // A timeout, a stop or a failed wait leaves end empty or not finished, and each of these counts
  // as not running.
  return end && end->end == ChildOutputEnd::finished && end->exit.succeeded();
}

bool ffmpeg_component_runs(const ToolRunner& tools, std::string_view component_id, std::stop_token stop) {
  return component_id == kFfmpegId && tool_version_runs(tools, "ffmpeg", stop) &&
         tool_version_runs(tools, "ffprobe", stop);
}

SetupStatus collect_setup_status(const EngineDirectories& directories, const UpdateClient& client,
                                 const ToolRunner& tools, bool ai_configured, std::stop_token stop) {
  auto fetched = client.fetch_component_index(stop);
  // A failed fetch leaves an empty index, so the latest version and the sizes stay unset; the
  // failure itself only clears server_reachable.
  const ComponentIndex index = fetched ? std::move(fetched).value() : ComponentIndex{};
  const auto installed = read_installed_tools(directories.data_dir);
  // Readiness comes from running the tools, not from the installed file, so a recorded install
  // that no longer runs is reported as not ready.
  const bool ready = ffmpeg_component_runs(tools, kFfmpegId, stop);

  SetupStatus status;
  status.tools.push_back(ffmpeg_status(index, installed, ready));
  status.speech_model.model = kSetupSpeechModel;
  const Component* model = first_component(index.speech_models, [](const Component& component) {
    return component.model == kSetupSpeechModel;
  });
  if (model) status.speech_model.size_bytes = model->size;
  status.speech_model.ready = speech_model_ready(directories, kSetupSpeechModel);
  status.ai_configured = ai_configured;
  status.server_reachable = fetched.ok();
  status.tools_ready = ready;
  return status;
}

ToolStatus check_tool_status(const ToolRunner& tools, bool ai_configured, std::stop_token stop) {
  ToolStatus status;
  status.ffmpeg_available = tool_version_runs(tools, "ffmpeg", stop);
  status.ffprobe_available = tool_version_runs(tools, "ffprobe", stop);
  status.ai_configured = ai_configured;
  return status;
}

}  // namespace clipmora

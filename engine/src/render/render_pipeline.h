#pragma once

// The render: one request in, the finished MP4 at the chosen name out. It
// checks the request, prepares what FFmpeg needs (hooks, sound cues and
// files, where to seek in each source, the voice gain, the caption file, the
// camera and duck filters), probes the hardware decoders, runs FFmpeg with
// progress, renders again on the processor when the graphics card failed,
// checks the result and moves it into place. A plan of more cuts, or source pixels, than one FFmpeg run reads has
// its cuts rendered in groups beforehand (cut_groups.h), which the loudness passes
// and the main command read. A failed or cancelled render leaves no file
// under the chosen name, and neither its part file nor its workspace; those
// of a render whose engine was killed are removed by the next engine's start
// (remove_dead_render_leftovers).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "formats/render_request.h"
#include "render/cut_groups.h"
#include "render/decoder_probe.h"
#include "render/render_job_registry.h"
#include "render/render_result.h"
#include "tools/tool_runner.h"

namespace clipmora {

// The folder of the engine's data folder where renders keep the files
// FFmpeg reads (see RenderWorkspace).
std::filesystem::path render_work_folder(const std::filesystem::path& data_dir);

// What a render runs with besides its request.
struct RenderEnvironment {
  const ToolRunner& tools;
  // The sound-effect folder, when it exists as a folder.
  std::optional<std::filesystem::path> sound_folder;
  // Where the render makes its workspace (created when missing).
  std::filesystem::path work_folder;
  // The end of the request: every FFmpeg run is killed and the render ends.
  std::stop_token stop;
  std::chrono::milliseconds probe_time_limit = kDecoderProbeTimeLimit;
  // The most cuts, and source pixels, one FFmpeg run reads; a plan of more
  // is rendered in groups of no more (cut_groups.h).
  std::size_t cuts_per_run = kCutsPerRun;
  std::uint64_t pixels_per_run = kPixelsPerRun;
};

// Renders the request, sending its progress to `sink`. A set cancel flag
// ends it with "Đã hủy xuất video theo yêu cầu của bạn." at the next check:
// while ffprobe reads where to seek in the sources, after the loudness
// passes, during an FFmpeg run, before a rerun.
Result<RenderResult> render_video(const RenderRequest& request, const RenderEnvironment& environment,
                                        const EventSink& sink, const CancelFlag& cancel);

}  // namespace clipmora

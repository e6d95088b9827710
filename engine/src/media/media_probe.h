#pragma once

// Probing the videos a user picks: each path is checked, made canonical and
// read by ffprobe into a MediaSource record.

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "core/result.h"
#include "formats/media_source.h"
#include "tools/tool_runner.h"

namespace clipmora {

inline constexpr std::size_t kMaxProbedPaths = 100;
// How long one ffprobe run may take before it is killed.
inline constexpr std::chrono::seconds kProbeTimeLimit{120};

// One record per path, in order, or the first failure: the paths are probed
// one after another, each with its own ffprobe run. A stop request kills the
// running ffprobe and ends the call.
Result<std::vector<MediaSource>> probe_media_sources(
    const ToolRunner& tools, const std::vector<std::string>& paths, std::stop_token stop,
    std::chrono::milliseconds probe_time_limit = kProbeTimeLimit);

}  // namespace clipmora

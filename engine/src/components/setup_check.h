#pragma once

// Whether the engine can work: the full setup picture (tools, speech model,
// AI, update server) and the quick check of the tools. Neither ever fails:
// a check that cannot be made reads as not ready or not reachable.

#include <chrono>
#include <stop_token>
#include <string_view>

#include "components/setup_status.h"
#include "components/update_client.h"
#include "vocabulary/engine_directories.h"
#include "tools/tool_runner.h"

namespace clipmora {

// The speech model whose readiness the setup status reports.
inline constexpr std::string_view kSetupSpeechModel = "large-v3-turbo";

inline constexpr std::chrono::milliseconds kVersionRunLimit{15'000};

// True when `program -version` starts and exits with status 0 within
// `limit` (a program that hangs is killed, with every process it started,
// and counts as not running).
bool tool_version_runs(const ToolRunner& tools, std::string_view program, std::stop_token stop,
                       std::chrono::milliseconds limit = kVersionRunLimit);

// True only for the id "ffmpeg", when both ffmpeg and then ffprobe run;
// ffprobe is not tried once ffmpeg has failed.
bool ffmpeg_component_runs(const ToolRunner& tools, std::string_view component_id, std::stop_token stop);

// The component index from the update server (serverReachable), the
// installed-tools file of the data folder, the tool runs, the speech-model
// folders of the storage root (ready as speech_model_ready tells), and
// `ai_configured` as the caller found it.
SetupStatus collect_setup_status(const EngineDirectories& directories, const UpdateClient& client,
                                 const ToolRunner& tools, bool ai_configured, std::stop_token stop);

// Both tool runs (always both) and `ai_configured`; no network.
ToolStatus check_tool_status(const ToolRunner& tools, bool ai_configured, std::stop_token stop);

}  // namespace clipmora

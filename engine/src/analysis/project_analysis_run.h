#pragma once

// An analysis run over a project's videos: the configuration is checked,
// the paths are probed, the speech model is prepared once, and the videos
// are analysed one after another, each announced and closed by an event of
// the run itself.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "components/component_installation.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "formats/analysis_config.h"
#include "formats/analysis_records.h"
#include "tools/tool_runner.h"

namespace clipmora {

// The `schemaVersion` of the run's ProjectAnalysis.
inline constexpr std::uint32_t kProjectAnalysisSchemaVersion = 1;

// The trimmed `whisperModel` must be 1 to 100 bytes ("Tên mô hình nhận diện
// lời thoại không hợp lệ."); a given `language` at most 12 bytes of ASCII
// letters and "-" ("Mã ngôn ngữ nhận diện không hợp lệ.").
Status check_analysis_config(const AnalysisConfig& config);

// The analysis of every path, in order, or the first failure. Later videos
// are not analysed after a failure; earlier ones stay cached.
// A missing speech model is installed first through `installer`.
Result<ProjectAnalysis> run_project_analysis(const EngineDirectories& directories, const ToolRunner& tools,
                                                   ComponentInstaller& installer,
                                                   const std::vector<std::string>& paths, const AnalysisConfig& config,
                                                   const EventSink& sink, std::stop_token stop);

}  // namespace clipmora

#pragma once

// The progress of preparing the speech model at the start of an analysis
// run, as the run's "preparing_model" events.

#include <cstdint>
#include <string>

#include "components/download_progress.h"
#include "vocabulary/event_sink.h"

namespace clipmora {

// Sends one AnalysisProgress {stage "preparing_model", source 0 of
// `source_count`, the report's percent} whose message tells the report's
// stage; a download tells its megabytes.
void report_model_preparation(const std::string& model_id, const EventSink& sink, std::uint64_t source_count,
                              DownloadProgress report);

}  // namespace clipmora

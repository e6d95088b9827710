#pragma once

// The transcript correction: every recognised sentence of a project's videos
// sent to the default provider in groups of at most 200, each group tried
// with the key and model pairs in rotation until one answers a usable
// corrected transcript. Every step is reported as a progress event and as a
// line of the application log. The run can be paused, resumed and cancelled
// from other requests through its control; a cancel also abandons a model
// call in flight. A failed or cancelled run returns nothing of the groups it
// had finished.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/correction_tasks.h"
#include "ai/pair_rotation.h"
#include "ai/prompt_templates.h"
#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"
#include "json/json_record.h"

namespace clipmora {

// The longest a correction's model call may take.
inline constexpr std::chrono::milliseconds kCorrectionCallTimeout{90'000};

struct CorrectionRunResult {
  std::vector<AiCorrectedTranscript> corrections;  // every sentence, in video and sentence order
  std::string provider;                            // the id text of the last pair that answered
  std::string model;
};
const JsonRecordFormat<CorrectionRunResult>& json_record_format(std::type_identity<CorrectionRunResult>);

struct CorrectionRunRequest {
  const ProjectAnalysis& analysis;
  const std::map<std::string, std::string>& scripts;  // resolved, by video id
  const SavedPrompts& prompts;
  const std::vector<KeyModelPair>& pairs;  // as resolved
  const std::optional<std::string>& project_id;
  const EventSink& progress;
  CorrectionTaskControl& control;
};

// The run over the groups of every video, with `client` for every call.
Result<CorrectionRunResult> run_transcript_correction(const AiCallContext& context, const AiHttpClient& client,
                                                            const CorrectionRunRequest& request);

// The correction method's work once its task is registered: the checks of
// the analysis, the reference scripts, the saved prompts, the default
// provider's pairs and the client (its calls end when the run is
// cancelled), then the run. The end of the request cancels the run.
Result<CorrectionRunResult> correct_transcripts(const AiCallContext& context, const ProjectAnalysis& analysis,
                                                      const std::map<std::string, std::string>& scripts,
                                                      const std::optional<std::string>& project_id,
                                                      const EventSink& progress, CorrectionTaskControl& control);

}  // namespace clipmora

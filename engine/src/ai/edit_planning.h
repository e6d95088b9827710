#pragma once

// Edit planning: the final transcript of every video and the sound library
// go to the default provider with the planning prompt; the pairs are tried
// in rotation until one answers with an answer that makes a valid edit plan
// (a refused answer fails that pair only). The plan as proposed and the
// prompt as sent are kept in the project's ke-hoach folder.

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/pair_rotation.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"
#include "formats/edit_plan.h"
#include "json/json_record.h"

namespace clipmora {

// The longest a planning call may take.
inline constexpr std::chrono::milliseconds kPlanningCallTimeout{120'000};

struct PlanningRequest {
  const ProjectAnalysis& analysis;
  const std::vector<AiCorrectedTranscript>& corrections;
  const std::string& instructions;  // at most 4,000 characters
  bool remove_silence = true;
  const std::optional<std::string>& project_id;
};

struct PlanningResult {
  EditPlan plan;
  std::string prompt;         // the prompt text as sent
  ProjectAnalysis analysis;   // with the reviewed subtitle texts
  std::vector<AiCorrectedTranscript> corrections;  // as requested
  std::string provider;       // the id text of the pair that answered
  std::string model;
};
const JsonRecordFormat<PlanningResult>& json_record_format(std::type_identity<PlanningResult>);

// The checks, the request, the rotation and the result of a planning run.
Result<PlanningResult> create_edit_plan(const AiCallContext& context, const PlanningRequest& request);

// Writes the plan as ke-hoach/ke-hoach.json of the project; a failure is
// only written to the application log.
void save_ai_plan_files(const EngineDirectories& directories, std::string_view project_id, const EditPlan& plan);

}  // namespace clipmora

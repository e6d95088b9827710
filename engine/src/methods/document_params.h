#pragma once

// The parameter records of the methods whose arguments carry engine
// documents: a project, an analysis, corrected sentences, an edit plan, a
// render request, an end card, a prompt kind. Each is lenient (undeclared
// members such as `projectId` are skipped) and read as an object or as an
// array of its members in declaration order; a nested document is read by its
// own record, whose refusal passes up unchanged.

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/analysis_config.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"
#include "formats/edit_plan.h"
#include "formats/end_card.h"
#include "json/json_record.h"
#include "formats/project_document.h"
#include "formats/prompt_kind.h"
#include "formats/render_request.h"

namespace clipmora {

// save_project_document
struct ProjectParams {
  ProjectDocument project;
  bool automatic = false;  // `auto`: a save the interface made on its own
};
const JsonRecordFormat<ProjectParams>& json_record_format(std::type_identity<ProjectParams>);

// analyze_project_command
struct AnalyzeParams {
  std::vector<std::string> paths;
  AnalysisConfig config;
};
const JsonRecordFormat<AnalyzeParams>& json_record_format(std::type_identity<AnalyzeParams>);

// export_project_transcripts_command
struct ExportTranscriptParams {
  ProjectAnalysis analysis;
  std::string directory;
};
const JsonRecordFormat<ExportTranscriptParams>& json_record_format(std::type_identity<ExportTranscriptParams>);

// validate_edit_plan
struct PlanValidationParams {
  EditPlan plan;
};
const JsonRecordFormat<PlanValidationParams>& json_record_format(std::type_identity<PlanValidationParams>);

// save_plan_document
struct PlanSaveParams {
  EditPlan plan;
};
const JsonRecordFormat<PlanSaveParams>& json_record_format(std::type_identity<PlanSaveParams>);

// render_video_command
struct RenderParams {
  RenderRequest request;
};
const JsonRecordFormat<RenderParams>& json_record_format(std::type_identity<RenderParams>);

// save_end_card
struct EndCardParams {
  EndCard card;
};
const JsonRecordFormat<EndCardParams>& json_record_format(std::type_identity<EndCardParams>);

// correct_ai_transcript_command
struct CorrectionParams {
  ProjectAnalysis analysis;
  std::map<std::string, std::string> reference_scripts;  // by video
  std::string task_id;
};
const JsonRecordFormat<CorrectionParams>& json_record_format(std::type_identity<CorrectionParams>);

// preview_correction_prompt
struct CorrectionPreviewParams {
  ProjectAnalysis analysis;
  std::map<std::string, std::string> reference_scripts;  // by video
};
const JsonRecordFormat<CorrectionPreviewParams>& json_record_format(std::type_identity<CorrectionPreviewParams>);

// create_ai_plan_command
struct PlanParams {
  ProjectAnalysis analysis;
  std::vector<AiCorrectedTranscript> corrections;
  bool remove_silence = true;
  std::string instructions;
};
const JsonRecordFormat<PlanParams>& json_record_format(std::type_identity<PlanParams>);

// preview_plan_prompt
struct PlanPreviewParams {
  ProjectAnalysis analysis;
  std::vector<AiCorrectedTranscript> corrections;
  std::string instructions;
};
const JsonRecordFormat<PlanPreviewParams>& json_record_format(std::type_identity<PlanPreviewParams>);

// save_final_transcript
struct FinalTranscriptParams {
  ProjectAnalysis analysis;
  std::vector<AiCorrectedTranscript> corrections;
};
const JsonRecordFormat<FinalTranscriptParams>& json_record_format(std::type_identity<FinalTranscriptParams>);

// save_prompt_template
struct PromptSaveParams {
  PromptKind kind = PromptKind::correction;
  std::optional<std::string> text;  // none or blank: back to the built-in text
};
const JsonRecordFormat<PromptSaveParams>& json_record_format(std::type_identity<PromptSaveParams>);

}  // namespace clipmora

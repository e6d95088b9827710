#pragma once

// The result values of the methods whose answer is a record or a list of
// records. Every member is always written, an absent optional value as `null`
// and a float that is not finite as `null`; objects reach the wire with their
// members sorted by name. The builders that return an EngineResult are
// guarded (rpc/result_encoding.h); the others cannot fail.

#include <vector>

#include "ai/ai_settings_view.h"
#include "ai/key_diagnosis.h"
#include "ai/prompt_preview.h"
#include "ai/prompt_template_view.h"
#include "components/setup_status.h"
#include "core/engine_result.h"
#include "core/json_value.h"
#include "formats/analysis_records.h"
#include "formats/end_card.h"
#include "formats/media_source.h"
#include "formats/project_document.h"
#include "plans/plan_validation.h"
#include "render/render_result.h"
#include "render/sound_effect_catalogue.h"
#include "storage/app_log.h"
#include "storage/project_list.h"
#include "storage/storage_settings.h"
#include "transcripts/transcript_export.h"

namespace clipmora {

// analyze_project_command
EngineResult<JsonValue> analysis_result_value(const ProjectAnalysis& analysis);
// render_video_command
JsonValue render_result_value(const RenderResult& result);
// load_project_document: all nineteen members
EngineResult<JsonValue> project_document_value(const ProjectDocument& document);
// get_end_card, save_end_card
JsonValue end_card_value(const EndCard& card);
// get_sound_library: the built-in catalogue
EngineResult<JsonValue> sound_library_value();
// get_prompt_templates
EngineResult<JsonValue> prompt_templates_value(const std::vector<PromptTemplateView>& templates);
// get_sound_preview: one element per layer
EngineResult<JsonValue> sound_preview_value(const std::vector<SoundPreview>& layers);
// get_setup_status, install_tools
EngineResult<JsonValue> setup_status_value(const SetupStatus& status);
// get_storage_settings, set_storage_directory, reset_storage_directory
JsonValue storage_paths_value(const StoragePaths& paths);
// probe_media_files
EngineResult<JsonValue> media_sources_value(const std::vector<MediaSource>& sources);
// get_app_logs, read_project_log
EngineResult<JsonValue> log_entries_value(const std::vector<AppLogEntry>& entries);
// validate_edit_plan
JsonValue plan_issues_value(const std::vector<PlanIssue>& issues);
// get_ai_settings and the five methods that change AI settings
EngineResult<JsonValue> ai_settings_view_value(const AiSettingsView& view);
// export_project_transcripts_command
EngineResult<JsonValue> transcript_export_value(const TranscriptExportSummary& summary);
// diagnose_ai_provider_keys
JsonValue key_diagnosis_value(const KeyDiagnosisReport& report);
// get_tool_status
JsonValue tool_status_value(const ToolStatus& status);
// list_project_documents
JsonValue project_list_value(const std::vector<ProjectListItem>& items);
// preview_correction_prompt, preview_plan_prompt
EngineResult<JsonValue> prompt_preview_value(const PromptPreview& preview);

// The sound-effect catalogue as an array {description, durationMs, id,
// useFor}; also the sound-library attachment of planning requests.
JsonValue sound_effects_to_value();
// Log entries as an array {area, level, message, timestampMs}; also the
// `logs` of the error report.
JsonValue app_log_entries_to_value(const std::vector<AppLogEntry>& entries);
// Export items as an array; also the export's manifest.
JsonValue transcript_export_items_to_value(const std::vector<TranscriptExportItem>& items);

}  // namespace clipmora

/*
 * Builds reply values for engine results. Each helper in the anonymous namespace writes one record
 * into a JSON object member by member under camelCase keys, and array_of maps a vector through
 * such a helper. Public builders that return EngineResult run inside guarded_result, so a thrown
 * std::exception becomes a failed result with the "Không mã hóa được kết quả" message. Builders
 * that return a plain JsonValue let an exception reach their caller. Members that may be absent or
 * are enums go through to_json_value, which the result_encoding header describes as writing an
 * absent optional as null.
 */
#include "methods/result_values.h"

#include <string>

#include "formats/json_record.h"
#include "methods/result_encoding.h"
#include "render/sound_effect_catalogue.h"

namespace clipmora {
namespace {

// Starts from JsonValue::array(), so an empty vector yields [] rather than null, and items keep
// their order.
template <class Item, class Build>
JsonValue array_of(const std::vector<Item>& items, Build build) {
  JsonValue array = JsonValue::array();
  for (const auto& item : items) array.push_back(build(item));
  return array;
}

JsonValue text_array(const std::vector<std::string>& texts) { return to_json_value(texts); }

// volume and maxMs go through to_json_value while dataUrl and offsetMs are assigned directly.
// Their encoding, null when absent, follows that function.
JsonValue sound_preview_layer(const SoundPreview& layer) {
  JsonValue value = JsonValue::object();
  value["dataUrl"] = layer.data_url;
  value["offsetMs"] = layer.offset_ms;
  value["volume"] = to_json_value(layer.volume);
  value["maxMs"] = to_json_value(layer.max_ms);
  return value;
}

// Only the two versions and the size are passed through to_json_value; the flags and texts are
// assigned as they are.
JsonValue component_status_value(const ComponentStatus& component) {
  JsonValue value = JsonValue::object();
  value["id"] = component.id;
  value["label"] = component.label;
  value["ready"] = component.ready;
  value["source"] = component.source;
  value["installedVersion"] = to_json_value(component.installed_version);
  value["latestVersion"] = to_json_value(component.latest_version);
  value["sizeBytes"] = to_json_value(component.size_bytes);
  value["updateAvailable"] = component.update_available;
  return value;
}

JsonValue speech_model_status_value(const SpeechModelStatus& model) {
  JsonValue value = JsonValue::object();
  value["model"] = model.model;
  value["ready"] = model.ready;
  value["sizeBytes"] = to_json_value(model.size_bytes);
  return value;
}

// segmentIndex goes through to_json_value, so its encoding follows that function rather than plain
// assignment.
JsonValue plan_issue_value(const PlanIssue& issue) {
  JsonValue value = JsonValue::object();
  value["code"] = issue.code;
  value["message"] = issue.message;
  value["segmentIndex"] = to_json_value(issue.segment_index);
  return value;
}

// Only the id, the masked text, the usage count and the rate-limit flag are copied out; the object
// has no other key text.
JsonValue api_key_view_value(const ApiKeyView& key) {
  JsonValue value = JsonValue::object();
  value["id"] = key.id;
  value["masked"] = key.masked;
  value["usageCount"] = key.usage_count;
  value["isRateLimited"] = key.is_rate_limited;
  return value;
}

JsonValue provider_settings_view_value(const ProviderSettingsView& provider) {
  JsonValue value = JsonValue::object();
  value["id"] = provider.id;
  value["label"] = provider.label;
  value["model"] = provider.model;
  value["models"] = text_array(provider.models);
  value["enabled"] = provider.enabled;
  value["sweepDelayMs"] = provider.sweep_delay_ms;
  value["endpoint"] = provider.endpoint;
  // Nested list of key objects, built with api_key_view_value; a provider with no keys gets [].
  value["keys"] = array_of(provider.keys, api_key_view_value);
  return value;
}

JsonValue key_diagnosis_entry(const KeyDiagnosis& diagnosis) {
  JsonValue value = JsonValue::object();
  value["keyNumber"] = diagnosis.key_number;
  value["keyId"] = diagnosis.key_id;
  value["model"] = to_json_value(diagnosis.model);
  value["status"] = diagnosis.status;
  value["reason"] = diagnosis.reason;
  return value;
}

// The effect's texts are wrapped in std::string before assignment, and each use-for category
// becomes one text in `useFor`.
JsonValue sound_effect_value(const SoundEffect& effect) {
  JsonValue use_for = JsonValue::array();
  for (auto category : effect.use_for) use_for.push_back(std::string(category));
  JsonValue value = JsonValue::object();
  value["id"] = std::string(effect.id);
  value["description"] = std::string(effect.description);
  value["useFor"] = std::move(use_for);
  value["durationMs"] = effect.duration_ms;
  return value;
}

JsonValue app_log_entry_value(const AppLogEntry& entry) {
  JsonValue value = JsonValue::object();
  value["timestampMs"] = entry.timestamp_ms;
  value["level"] = entry.level;
  value["area"] = entry.area;
  value["message"] = entry.message;
  return value;
}

JsonValue prompt_template_value(const PromptTemplateView& view) {
  JsonValue value = JsonValue::object();
  // kind is an encoded value via to_json_value rather than a plain assignment.
  value["kind"] = to_json_value(view.kind);
  value["title"] = view.title;
  value["text"] = view.text;
  value["defaultText"] = view.default_text;
  value["custom"] = view.custom;
  return value;
}

JsonValue prompt_preview_section_value(const PromptPreviewSection& section) {
  JsonValue value = JsonValue::object();
  value["title"] = section.title;
  value["text"] = section.text;
  value["editable"] = to_json_value(section.editable);
  return value;
}

JsonValue prompt_preview_file_value(const PromptPreviewFile& file) {
  JsonValue value = JsonValue::object();
  value["name"] = file.name;
  value["mimeType"] = file.mime_type;
  value["content"] = file.content;
  value["path"] = to_json_value(file.path);
  return value;
}

// mode goes through to_json_value; the other ten members are assigned directly.
JsonValue project_list_item_value(const ProjectListItem& item) {
  JsonValue value = JsonValue::object();
  value["id"] = item.id;
  value["name"] = item.name;
  value["mode"] = to_json_value(item.mode);
  value["sourceCount"] = item.source_count;
  value["durationMs"] = item.duration_ms;
  value["hasPlan"] = item.has_plan;
  value["exportCount"] = item.export_count;
  value["stage"] = item.stage;
  value["directory"] = item.directory;
  value["updatedAt"] = item.updated_at;
  return value;
}

JsonValue transcript_export_item_value(const TranscriptExportItem& item) {
  JsonValue value = JsonValue::object();
  value["sourceId"] = item.source_id;
  value["sourceName"] = item.source_name;
  value["jsonPath"] = item.json_path;
  value["srtPath"] = item.srt_path;
  value["textPath"] = item.text_path;
  value["segmentCount"] = item.segment_count;
  value["wordCount"] = item.word_count;
  return value;
}

}  // namespace

// The whole analysis is encoded through its record format under the guard, so a fault becomes a
// failed result.
EngineResult<JsonValue> analysis_result_value(const ProjectAnalysis& analysis) {
  return guarded_result([&] { return to_json_value(analysis); });
}

// Not guarded: an exception while building this object reaches the caller.
JsonValue render_result_value(const RenderResult& result) {
  JsonValue value = JsonValue::object();
  value["outputPath"] = result.output_path;
  value["durationMs"] = result.duration_ms;
  value["sizeBytes"] = result.size_bytes;
  value["decoder"] = result.decoder;
  return value;
}

EngineResult<JsonValue> project_document_value(const ProjectDocument& document) {
  return guarded_result([&] { return to_json_value(document); });
}

JsonValue end_card_value(const EndCard& card) { return to_json_value(card); }

// The guard wraps sound_effects_to_value, which maps the catalogue in its own order.
EngineResult<JsonValue> sound_library_value() {
  return guarded_result([] { return sound_effects_to_value(); });
}

EngineResult<JsonValue> prompt_templates_value(const std::vector<PromptTemplateView>& templates) {
  return guarded_result([&] { return array_of(templates, prompt_template_value); });
}

EngineResult<JsonValue> sound_preview_value(const std::vector<SoundPreview>& layers) {
  return guarded_result([&] { return array_of(layers, sound_preview_layer); });
}

// tools is a list of component objects; speechModel is a single nested object.
EngineResult<JsonValue> setup_status_value(const SetupStatus& status) {
  return guarded_result([&] {
    JsonValue value = JsonValue::object();
    value["tools"] = array_of(status.tools, component_status_value);
    value["speechModel"] = speech_model_status_value(status.speech_model);
    value["aiConfigured"] = status.ai_configured;
    value["serverReachable"] = status.server_reachable;
    value["toolsReady"] = status.tools_ready;
    return value;
  });
}

// Not guarded, and every member is assigned directly.
JsonValue storage_paths_value(const StoragePaths& paths) {
  JsonValue value = JsonValue::object();
  value["rootDirectory"] = paths.root_directory;
  value["projectsDirectory"] = paths.projects_directory;
  value["cacheDirectory"] = paths.cache_directory;
  value["logsDirectory"] = paths.logs_directory;
  value["custom"] = paths.custom;
  return value;
}

EngineResult<JsonValue> media_sources_value(const std::vector<MediaSource>& sources) {
  return guarded_result([&] { return to_json_value(sources); });
}

EngineResult<JsonValue> log_entries_value(const std::vector<AppLogEntry>& entries) {
  return guarded_result([&] { return app_log_entries_to_value(entries); });
}

// Not guarded; an empty issue list gives [].
JsonValue plan_issues_value(const std::vector<PlanIssue>& issues) { return array_of(issues, plan_issue_value); }

EngineResult<JsonValue> ai_settings_view_value(const AiSettingsView& view) {
  return guarded_result([&] {
    JsonValue value = JsonValue::object();
    value["defaultProvider"] = view.default_provider;
    value["providers"] = array_of(view.providers, provider_settings_view_value);
    return value;
  });
}

// The file list comes from transcript_export_items_to_value; the counts are copied from the
// summary.
EngineResult<JsonValue> transcript_export_value(const TranscriptExportSummary& summary) {
  return guarded_result([&] {
    JsonValue value = JsonValue::object();
    value["directory"] = summary.directory;
    value["manifestPath"] = summary.manifest_path;
    value["files"] = transcript_export_items_to_value(summary.files);
    value["sourceCount"] = summary.source_count;
    value["segmentCount"] = summary.segment_count;
    value["wordCount"] = summary.word_count;
    return value;
  });
}

// Not guarded: keyCount is copied as stored, separately from the length of `results`.
JsonValue key_diagnosis_value(const KeyDiagnosisReport& report) {
  JsonValue value = JsonValue::object();
  value["keyCount"] = report.key_count;
  value["results"] = array_of(report.results, key_diagnosis_entry);
  return value;
}

JsonValue tool_status_value(const ToolStatus& status) {
  JsonValue value = JsonValue::object();
  value["ffmpegAvailable"] = status.ffmpeg_available;
  value["ffprobeAvailable"] = status.ffprobe_available;
  value["aiConfigured"] = status.ai_configured;
  return value;
}

JsonValue project_list_value(const std::vector<ProjectListItem>& items) {
  return array_of(items, project_list_item_value);
}

// attachments is a list of texts; note goes through to_json_value, so its encoding follows that
// function.
EngineResult<JsonValue> prompt_preview_value(const PromptPreview& preview) {
  return guarded_result([&] {
    JsonValue value = JsonValue::object();
    value["sections"] = array_of(preview.sections, prompt_preview_section_value);
    value["files"] = array_of(preview.files, prompt_preview_file_value);
    value["attachments"] = text_array(preview.attachments);
    value["note"] = to_json_value(preview.note);
    value["fullText"] = preview.full_text;
    return value;
  });
}

// Recomputed on each call from sound_effect_catalogue().
JsonValue sound_effects_to_value() { return array_of(sound_effect_catalogue(), sound_effect_value); }

JsonValue app_log_entries_to_value(const std::vector<AppLogEntry>& entries) {
  return array_of(entries, app_log_entry_value);
}

JsonValue transcript_export_items_to_value(const std::vector<TranscriptExportItem>& items) {
  return array_of(items, transcript_export_item_value);
}

}  // namespace clipmora

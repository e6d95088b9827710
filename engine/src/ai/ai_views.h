#pragma once

// What the AI methods answer: the settings with masked keys, the tests and
// the check of a provider's keys, the editable prompt texts and the preview
// of a provider request.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "formats/prompt_kind.h"

namespace clipmora {

// The AI settings as the interface sees them: every provider in provider
// order, with its keys masked.
struct ApiKeyView {
  std::string id;
  std::string masked;  // never the key itself
  std::uint64_t usage_count = 0;
  bool is_rate_limited = false;
};
const JsonRecordFormat<ApiKeyView>& json_record_format(std::type_identity<ApiKeyView>);

struct ProviderSettingsView {
  std::string id;  // the provider's id text
  std::string label;
  std::string model;
  std::vector<std::string> models;
  bool enabled = false;
  std::uint64_t sweep_delay_ms = 0;
  std::string endpoint;
  std::vector<ApiKeyView> keys;
};
const JsonRecordFormat<ProviderSettingsView>& json_record_format(std::type_identity<ProviderSettingsView>);

struct AiSettingsView {
  std::string default_provider;
  std::vector<ProviderSettingsView> providers;
};
const JsonRecordFormat<AiSettingsView>& json_record_format(std::type_identity<AiSettingsView>);

// The outcome of checking a provider's keys one by one.
struct KeyDiagnosis {
  std::uint64_t key_number = 0;
  std::string key_id;
  std::optional<std::string> model;  // the model that answered; none when none did
  std::string status;                // "working" or "error"
  std::string reason;
};
const JsonRecordFormat<KeyDiagnosis>& json_record_format(std::type_identity<KeyDiagnosis>);

struct KeyDiagnosisReport {
  std::uint64_t key_count = 0;        // distinct keys of the provider
  std::vector<KeyDiagnosis> results;  // in key-number order
};
const JsonRecordFormat<KeyDiagnosisReport>& json_record_format(std::type_identity<KeyDiagnosisReport>);

// One editable prompt text as the interface sees it.
struct PromptTemplateView {
  PromptKind kind = PromptKind::correction;
  std::string title;
  std::string text;          // the text in force
  std::string default_text;  // the built-in text
  bool custom = false;       // a saved text replaces the built-in one
};
const JsonRecordFormat<PromptTemplateView>& json_record_format(std::type_identity<PromptTemplateView>);

// The answer of the connection test of a provider.
struct ProviderConnectionResult {
  std::string provider;  // the provider's id text
  std::string model;     // of the pair that answered
  std::string message;
};
const JsonRecordFormat<ProviderConnectionResult>& json_record_format(std::type_identity<ProviderConnectionResult>);

// One pair tried by the run test of a provider, and the run test's answer.
struct ProviderTestAttempt {
  std::uint64_t attempt = 0;  // from 1
  std::uint64_t key_number = 0;
  std::string key_id;
  std::string model;
  std::string status;  // "success" or "error"
  std::string reason;
  std::uint64_t elapsed_ms = 0;
};
const JsonRecordFormat<ProviderTestAttempt>& json_record_format(std::type_identity<ProviderTestAttempt>);

struct ProviderRunTestResult {
  bool success = false;
  std::string provider;
  std::optional<std::string> model;  // the model that answered
  std::optional<std::string> text;   // its reply, unchanged
  std::optional<std::string> error;
  std::uint64_t attempts = 0;
  std::uint64_t elapsed_ms = 0;
  std::optional<bool> json_valid;  // true when asked for JSON and it parsed
  std::vector<ProviderTestAttempt> trace;
};
const JsonRecordFormat<ProviderRunTestResult>& json_record_format(std::type_identity<ProviderRunTestResult>);

// What a provider request would be sent, shown before sending it.
struct PromptPreviewSection {
  std::string title;
  std::string text;
  std::optional<PromptKind> editable;  // the prompt text this section shows, if any
};
const JsonRecordFormat<PromptPreviewSection>& json_record_format(std::type_identity<PromptPreviewSection>);

struct PromptPreviewFile {
  std::string name;
  std::string mime_type;
  std::string content;
  std::optional<std::string> path;
};
const JsonRecordFormat<PromptPreviewFile>& json_record_format(std::type_identity<PromptPreviewFile>);

struct PromptPreview {
  std::vector<PromptPreviewSection> sections;
  std::vector<PromptPreviewFile> files;
  std::vector<std::string> attachments;
  std::optional<std::string> note;
  std::string full_text;
};
const JsonRecordFormat<PromptPreview>& json_record_format(std::type_identity<PromptPreview>);

}  // namespace clipmora

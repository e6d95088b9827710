/*
 * Describes, for each record the AI methods answer, how its fields map to JSON members. Each
 * overload builds its format once, in a function-local static, on its first call and hands the
 * same object to every later call. A format carries the record's name, the strict setting and one
 * entry per field under a camelCase member name, marked required or optional. The optional entries
 * are exactly the std::optional fields of the header. Records nested in others, such as keys in
 * provider settings or attempts in a run test, have their own overloads here, picked by
 * std::type_identity.
 */
#include "ai/ai_views.h"

namespace clipmora {

const JsonRecordFormat<ApiKeyView>& json_record_format(std::type_identity<ApiKeyView>) {
  // The member names are the JSON names, so renaming one changes the JSON that callers see while
  // the C++ field stays the same.
  static const JsonRecordFormat<ApiKeyView> format("ApiKeyView", JsonStrictness::strict, {
      required_member("id", &ApiKeyView::id),
      required_member("masked", &ApiKeyView::masked),
      required_member("usageCount", &ApiKeyView::usage_count),
      required_member("isRateLimited", &ApiKeyView::is_rate_limited),
  });
  // The returned reference stays valid until the program ends, because the format has static
  // storage.
  return format;
}

const JsonRecordFormat<ProviderSettingsView>& json_record_format(std::type_identity<ProviderSettingsView>) {
  // keys holds ApiKeyView records, whose format is the first overload; every member here is
  // required.
  static const JsonRecordFormat<ProviderSettingsView> format("ProviderSettingsView", JsonStrictness::strict, {
      required_member("id", &ProviderSettingsView::id),
      required_member("label", &ProviderSettingsView::label),
      required_member("model", &ProviderSettingsView::model),
      required_member("models", &ProviderSettingsView::models),
      required_member("enabled", &ProviderSettingsView::enabled),
      required_member("sweepDelayMs", &ProviderSettingsView::sweep_delay_ms),
      required_member("endpoint", &ProviderSettingsView::endpoint),
      required_member("keys", &ProviderSettingsView::keys),
  });
  return format;
}

const JsonRecordFormat<AiSettingsView>& json_record_format(std::type_identity<AiSettingsView>) {
  // defaultProvider is a plain string, not a ProviderId, like the id of each provider view.
  static const JsonRecordFormat<AiSettingsView> format("AiSettingsView", JsonStrictness::strict, {
      required_member("defaultProvider", &AiSettingsView::default_provider),
      required_member("providers", &AiSettingsView::providers),
  });
  return format;
}

const JsonRecordFormat<KeyDiagnosis>& json_record_format(std::type_identity<KeyDiagnosis>) {
  // model is the only optional member, because the header leaves it empty when no model answered.
  static const JsonRecordFormat<KeyDiagnosis> format("KeyDiagnosis", JsonStrictness::strict, {
      required_member("keyNumber", &KeyDiagnosis::key_number),
      required_member("keyId", &KeyDiagnosis::key_id),
      optional_member("model", &KeyDiagnosis::model),
      required_member("status", &KeyDiagnosis::status),
      required_member("reason", &KeyDiagnosis::reason),
  });
  return format;
}

const JsonRecordFormat<KeyDiagnosisReport>& json_record_format(std::type_identity<KeyDiagnosisReport>) {
  // results holds KeyDiagnosis records, described by the overload above.
  static const JsonRecordFormat<KeyDiagnosisReport> format("KeyDiagnosisReport", JsonStrictness::strict, {
      required_member("keyCount", &KeyDiagnosisReport::key_count),
      required_member("results", &KeyDiagnosisReport::results),
  });
  return format;
}

const JsonRecordFormat<PromptTemplateView>& json_record_format(std::type_identity<PromptTemplateView>) {
  // text is the text in force and defaultText the built-in one; custom says whether a saved text
  // replaces the built-in one.
  static const JsonRecordFormat<PromptTemplateView> format("PromptTemplateView", JsonStrictness::strict, {
      required_member("kind", &PromptTemplateView::kind),
      required_member("title", &PromptTemplateView::title),
      required_member("text", &PromptTemplateView::text),
      required_member("defaultText", &PromptTemplateView::default_text),
      required_member("custom", &PromptTemplateView::custom),
  });
  return format;
}

const JsonRecordFormat<PromptPreviewSection>& json_record_format(std::type_identity<PromptPreviewSection>) {
  // editable is optional because a section that shows no editable prompt text has no PromptKind.
  static const JsonRecordFormat<PromptPreviewSection> format("PromptPreviewSection", JsonStrictness::strict, {
      required_member("title", &PromptPreviewSection::title),
      required_member("text", &PromptPreviewSection::text),
      optional_member("editable", &PromptPreviewSection::editable),
  });
  return format;
}

const JsonRecordFormat<PromptPreviewFile>& json_record_format(std::type_identity<PromptPreviewFile>) {
  // path is the only optional member; name, mimeType and content are always required.
  static const JsonRecordFormat<PromptPreviewFile> format("PromptPreviewFile", JsonStrictness::strict, {
      required_member("name", &PromptPreviewFile::name),
      required_member("mimeType", &PromptPreviewFile::mime_type),
      required_member("content", &PromptPreviewFile::content),
      optional_member("path", &PromptPreviewFile::path),
  });
  return format;
}

const JsonRecordFormat<PromptPreview>& json_record_format(std::type_identity<PromptPreview>) {
  // note is the only optional member. attachments is a list of plain strings, while files holds
  // whole PromptPreviewFile records.
  static const JsonRecordFormat<PromptPreview> format("PromptPreview", JsonStrictness::strict, {
      required_member("sections", &PromptPreview::sections),
      required_member("files", &PromptPreview::files),
      required_member("attachments", &PromptPreview::attachments),
      optional_member("note", &PromptPreview::note),
      required_member("fullText", &PromptPreview::full_text),
  });
  return format;
}

const JsonRecordFormat<ProviderConnectionResult>& json_record_format(std::type_identity<ProviderConnectionResult>) {
  // All three members are required plain strings.
  static const JsonRecordFormat<ProviderConnectionResult> format("ProviderConnectionResult", JsonStrictness::strict, {
      required_member("provider", &ProviderConnectionResult::provider),
      required_member("model", &ProviderConnectionResult::model),
      required_member("message", &ProviderConnectionResult::message),
  });
  return format;
}

const JsonRecordFormat<ProviderTestAttempt>& json_record_format(std::type_identity<ProviderTestAttempt>) {
  // Every member is required. elapsedMs here belongs to one attempt, unlike the elapsedMs of
  // ProviderRunTestResult.
  static const JsonRecordFormat<ProviderTestAttempt> format("ProviderTestAttempt", JsonStrictness::strict, {
      required_member("attempt", &ProviderTestAttempt::attempt),
      required_member("keyNumber", &ProviderTestAttempt::key_number),
      required_member("keyId", &ProviderTestAttempt::key_id),
      required_member("model", &ProviderTestAttempt::model),
      required_member("status", &ProviderTestAttempt::status),
      required_member("reason", &ProviderTestAttempt::reason),
      required_member("elapsedMs", &ProviderTestAttempt::elapsed_ms),
  });
  return format;
}

const JsonRecordFormat<ProviderRunTestResult>& json_record_format(std::type_identity<ProviderRunTestResult>) {
  // model, text, error and jsonValid are optional; the rest are required. The trace member holds
  // ProviderTestAttempt records, not the trace files written for model calls.
  static const JsonRecordFormat<ProviderRunTestResult> format("ProviderRunTestResult", JsonStrictness::strict, {
      required_member("success", &ProviderRunTestResult::success),
      required_member("provider", &ProviderRunTestResult::provider),
      optional_member("model", &ProviderRunTestResult::model),
      optional_member("text", &ProviderRunTestResult::text),
      optional_member("error", &ProviderRunTestResult::error),
      required_member("attempts", &ProviderRunTestResult::attempts),
      required_member("elapsedMs", &ProviderRunTestResult::elapsed_ms),
      optional_member("jsonValid", &ProviderRunTestResult::json_valid),
      required_member("trace", &ProviderRunTestResult::trace),
  });
  return format;
}

}  // namespace clipmora

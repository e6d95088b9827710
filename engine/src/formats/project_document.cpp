/*
 * Builds the JSON tables of the project document and its enums. A local codec changes only how
 * schemaVersion is pretty-written, so `project.json` always says 1, while reading and the value
 * form use what JsonCodec<std::uint32_t> gives. The member names in these tables are the names
 * used both in files and in interface messages, and the strict setting refuses any other name.
 */
#include "formats/project_document.h"

namespace clipmora {

namespace {

// `project.json` always carries version 1; the value form keeps the document's own.
struct SavedSchemaVersionCodec : JsonCodec<std::uint32_t> {
  // The value is ignored: a document loaded with schemaVersion 7 is still saved with 1.
  void write_pretty(JsonPrettyWriter& writer, std::uint32_t) const { writer.unsigned_number(1); }
};

}  // namespace

const JsonEnumFormat<ProjectMode>& json_enum_format(std::type_identity<ProjectMode>) {
  static const JsonEnumFormat<ProjectMode> format{
      {ProjectMode::single, "single"},
      {ProjectMode::multi, "multi"},
      {ProjectMode::batch, "batch"},
  };
  return format;
}

const JsonEnumFormat<CutMode>& json_enum_format(std::type_identity<CutMode>) {
  // Written with hyphens, "keep-speech" and "ai-select", not with the enumerator spellings.
  static const JsonEnumFormat<CutMode> format{
      {CutMode::keep_speech, "keep-speech"},
      {CutMode::ai_select, "ai-select"},
  };
  return format;
}

const JsonRecordFormat<ExportRecord>& json_record_format(std::type_identity<ExportRecord>) {
  // Every member is required; this table applies no date rule to createdAt.
  static const JsonRecordFormat<ExportRecord> format("ExportRecord", JsonStrictness::strict, {
      required_member("outputPath", &ExportRecord::output_path),
      required_member("durationMs", &ExportRecord::duration_ms),
      required_member("sizeBytes", &ExportRecord::size_bytes),
      required_member("createdAt", &ExportRecord::created_at),
  });
  return format;
}

const JsonRecordFormat<ProjectDocument>& json_record_format(std::type_identity<ProjectDocument>) {
  // Six members are required; the others take their defaults when absent, so a minimal document
  // reads with no sources, corrections or exports, cutMode keep-speech and removeSilence true.
  static const JsonRecordFormat<ProjectDocument> format("ProjectDocument", JsonStrictness::strict, {
      required_member("schemaVersion", &ProjectDocument::schema_version, SavedSchemaVersionCodec{}),
      required_member("id", &ProjectDocument::id),
      required_member("name", &ProjectDocument::name),
      required_member("mode", &ProjectDocument::mode),
      required_member("sourcePaths", &ProjectDocument::source_paths),
      optional_member("plan", &ProjectDocument::plan),
      required_member("updatedAt", &ProjectDocument::updated_at),
      defaulted_member("sources", &ProjectDocument::sources),
      optional_defaulted_member("analysis", &ProjectDocument::analysis),
      optional_defaulted_member("renderAnalysis", &ProjectDocument::render_analysis),
      defaulted_member("corrections", &ProjectDocument::corrections),
      defaulted_member("transcriptReviewed", &ProjectDocument::transcript_reviewed),
      defaulted_member("referenceScripts", &ProjectDocument::reference_scripts),
      defaulted_member("planningInstructions", &ProjectDocument::planning_instructions),
      defaulted_member("cutMode", &ProjectDocument::cut_mode),
      defaulted_member("removeSilence", &ProjectDocument::remove_silence),
      optional_defaulted_member("whisperModel", &ProjectDocument::whisper_model),
      optional_defaulted_member("planPrompt", &ProjectDocument::plan_prompt),
      defaulted_member("exports", &ProjectDocument::exports),
  });
  return format;
}

}  // namespace clipmora

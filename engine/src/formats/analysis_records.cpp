/*
 * Member tables for the three analysis records, each built once as a function-local static, plus
 * the writer of the analysis cache text. The writer puts the engine stamp and the record's members
 * into one object.
 */
#include "formats/analysis_records.h"

namespace clipmora {

const JsonRecordFormat<RawMediaAnalysis>& json_record_format(std::type_identity<RawMediaAnalysis>) {
  static const JsonRecordFormat<RawMediaAnalysis> format("RawMediaAnalysis", JsonStrictness::lenient, {
      required_member("schemaVersion", &RawMediaAnalysis::schema_version),
      required_member("sourcePath", &RawMediaAnalysis::source_path),
      required_member("sourceFingerprint", &RawMediaAnalysis::source_fingerprint),
      required_member("model", &RawMediaAnalysis::model),
      required_member("transcriptCompleted", &RawMediaAnalysis::transcript_completed),
      required_member("transcript", &RawMediaAnalysis::transcript),
  });
  return format;
}

const JsonRecordFormat<AnalyzedSource>& json_record_format(std::type_identity<AnalyzedSource>) {
  static const JsonRecordFormat<AnalyzedSource> format("AnalyzedSource", JsonStrictness::lenient, {
      required_member("source", &AnalyzedSource::source),
      required_member("analysis", &AnalyzedSource::analysis),
      required_member("cacheHit", &AnalyzedSource::cache_hit),
  });
  return format;
}

const JsonRecordFormat<ProjectAnalysis>& json_record_format(std::type_identity<ProjectAnalysis>) {
  static const JsonRecordFormat<ProjectAnalysis> format("ProjectAnalysis", JsonStrictness::lenient, {
      required_member("schemaVersion", &ProjectAnalysis::schema_version),
      required_member("sources", &ProjectAnalysis::sources),
  });
  return format;
}

// The object is opened here and the stamp key written first, so write_json_members, called between
// begin and end, adds the record's members after it inside the same braces.
std::string write_analysis_cache_json(const RawMediaAnalysis& analysis) {
  JsonPrettyWriter writer;
  writer.begin_object();
  writer.key("transcriptEngineVersion");
  // Always writes transcript_engine_version, currently 2, whatever the analysis holds.
  writer.unsigned_number(transcript_engine_version);
  write_json_members(writer, analysis);
  writer.end_object();
  return writer.take();
}

}  // namespace clipmora

#pragma once

// The speech analysis of a project's videos: one AnalyzedSource per video,
// joining its probed MediaSource to its cached RawMediaAnalysis. All three
// records are lenient (undeclared members are skipped, which is how the engine
// stamp of `analysis.json` passes the RawMediaAnalysis reader) and every member
// is required.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "formats/media_source.h"
#include "formats/transcript_records.h"

namespace clipmora {

// The engine stamp that `analysis.json` carries before the record's members.
inline constexpr std::uint32_t transcript_engine_version = 2;

struct RawMediaAnalysis {
  std::uint32_t schema_version = 0;  // the analysis run writes 3
  std::string source_path;
  std::string source_fingerprint;
  std::string model;
  bool transcript_completed = false;
  Transcript transcript;

  bool operator==(const RawMediaAnalysis&) const = default;
};
const JsonRecordFormat<RawMediaAnalysis>& json_record_format(std::type_identity<RawMediaAnalysis>);

struct AnalyzedSource {
  MediaSource source;
  RawMediaAnalysis analysis;
  bool cache_hit = false;  // taken from the analysis cache rather than recognised in this run

  bool operator==(const AnalyzedSource&) const = default;
};
const JsonRecordFormat<AnalyzedSource>& json_record_format(std::type_identity<AnalyzedSource>);

struct ProjectAnalysis {
  std::uint32_t schema_version = 0;  // the analysis run gives 1
  std::vector<AnalyzedSource> sources;

  bool operator==(const ProjectAnalysis&) const = default;
};
const JsonRecordFormat<ProjectAnalysis>& json_record_format(std::type_identity<ProjectAnalysis>);

// The text of an `analysis.json` file: the pretty object whose first member is
// `transcriptEngineVersion` (2), followed by the analysis's six members.
std::string write_analysis_cache_json(const RawMediaAnalysis& analysis);

}  // namespace clipmora

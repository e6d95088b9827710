#pragma once

// The whole state of one project, as `project.json` stores it and as the
// interface sends and receives it. ProjectDocument and ExportRecord are strict
// (a member they do not declare is refused). `null` stands for "none" only in
// `plan`, `analysis`, `renderAnalysis`, `whisperModel` and `planPrompt`.
//
// Its encodings: read_json_text<ProjectDocument> reads `project.json`,
// read_json_value<ProjectDocument> the `project` of method parameters,
// write_pretty_json writes `project.json` (every member, `schemaVersion` always
// 1), to_json_value builds the method result (the document's own
// `schemaVersion`).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"
#include "formats/edit_plan.h"
#include "json/json_enum.h"
#include "json/json_record.h"
#include "formats/media_source.h"

namespace clipmora {

enum class ProjectMode { single, multi, batch };
const JsonEnumFormat<ProjectMode>& json_enum_format(std::type_identity<ProjectMode>);

// How the kept segments are chosen.
enum class CutMode { keep_speech, ai_select };
const JsonEnumFormat<CutMode>& json_enum_format(std::type_identity<CutMode>);

// One finished render of the project; every member is required.
struct ExportRecord {
  std::string output_path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::string created_at;  // written by the interface, stored unchanged

  bool operator==(const ExportRecord&) const = default;
};
const JsonRecordFormat<ExportRecord>& json_record_format(std::type_identity<ExportRecord>);

// The most characters a project keeps in one reference script, and in its
// planning instructions.
inline constexpr std::size_t kMaxReferenceScriptCharacters = 20'000;
inline constexpr std::size_t kMaxPlanningInstructionCharacters = 4'000;

struct ProjectDocument {
  std::uint32_t schema_version = 0;  // saving requires 1; loading takes any
  std::string id;
  std::string name;
  ProjectMode mode = ProjectMode::single;
  std::vector<std::string> source_paths;
  std::optional<EditPlan> plan;
  std::string updated_at;  // written by the interface, stored unchanged
  std::vector<MediaSource> sources;
  std::optional<ProjectAnalysis> analysis;
  std::optional<ProjectAnalysis> render_analysis;
  std::vector<AiCorrectedTranscript> corrections;
  bool transcript_reviewed = false;
  std::map<std::string, std::string> reference_scripts;  // by key, in byte order of the keys
  std::string planning_instructions;
  CutMode cut_mode = CutMode::keep_speech;
  bool remove_silence = true;
  std::optional<std::string> whisper_model;
  std::optional<std::string> plan_prompt;
  std::vector<ExportRecord> exports;

  bool operator==(const ProjectDocument&) const = default;
};
const JsonRecordFormat<ProjectDocument>& json_record_format(std::type_identity<ProjectDocument>);

}  // namespace clipmora

/*
 * Answers the media methods: probing files, opening a transcript folder, running a project
 * analysis and exporting transcripts. analyze_project_command logs its start to the activity log.
 * It then runs the analysis with progress forwarded to the request's sink and logs success or
 * failure. Only when the request names a project does it write each video's working files, before
 * returning the analysis. Probe and export results go through encode_result, and their failures
 * pass up unchanged.
 */
#include "methods/media_arms.h"

#include "analysis/project_analysis_run.h"
#include "vocabulary/event_sink.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "media/media_probe.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "transcripts/transcript_export.h"
#include "transcripts/video_working_files.h"

namespace clipmora::arms {
namespace {

constexpr const char* kAnalysisArea = "phân tích";

// The videos' working files in the request's project, each failure logged
// and passed over.
void write_working_files(const EngineDirectories& directories, const DispatchContext& context,
                         const ProjectAnalysis& analysis) {
  // Each source is written on its own. A failed write is logged as an error and the loop goes on,
  // so the analysis result is still returned.
  for (const AnalyzedSource& source : analysis.sources) {
    // Dereferences project_id; the caller checks it before calling.
    auto folder = write_video_transcript_files(directories, *context.project_id, source);
    if (folder) {
      record_activity(directories, context.project_folder, "info", kAnalysisArea,
                      fill_message("Đã ghi transcript.json của {} vào {}.", {source.source.name, path_text(*folder)}));
    } else {
      record_activity(directories, context.project_folder, "error", kAnalysisArea,
                      fill_message("Không ghi được tệp của {}: {}", {source.source.name, folder.error()}));
    }
  }
}

}  // namespace

Result<JsonValue> probe_media_files(DispatchContext& context, PathsParams params) {
  auto sources = probe_media_sources(*context.services.tools, params.paths, context.stop);
  if (!sources) return sources.failure();
  return encode_result(*sources);
}

Result<JsonValue> open_transcript_directory_command(DispatchContext& context, DirectoryParams params) {
  if (auto opened = open_transcript_directory(*context.services.tools, params.directory); !opened) {
    return opened.failure();
  }
  // A null JsonValue is the answer on success.
  return JsonValue();
}

Result<JsonValue> analyze_project_command(DispatchContext& context, AnalyzeParams params) {
  // This line counts the paths requested, while the success line counts analysis->sources.
  record_activity(context.services.directories, context.project_folder, "info", kAnalysisArea,
                  fill_message("Bắt đầu tách lời thoại cho {} video.", {std::to_string(params.paths.size())}));
  const EngineDirectories directories = context.services.directories;
  const EventSink progress(forward_event(context.event_sink));
  auto analysis = run_project_analysis(directories, *context.services.tools, context.services.component_installer,
                                       params.paths, params.config, progress, context.stop);
  if (!analysis) {
    record_activity(directories, context.project_folder, "error", kAnalysisArea,
                    fill_message("Tách lời thoại thất bại: {}", {analysis.error()}));
    return analysis.failure();
  }
  record_activity(directories, context.project_folder, "success", kAnalysisArea,
                  fill_message("Đã hoàn tất tách lời thoại cho {} video.", {std::to_string(analysis->sources.size())}));
  // Working files need a project id; without one, the analysis is still returned.
  if (context.project_id) write_working_files(directories, context, *analysis);
  return encode_result(*analysis);
}

// Uses no context: the export works only from the analysis and directory the request carries.
Result<JsonValue> export_project_transcripts_command(DispatchContext&, ExportTranscriptParams params) {
  auto summary = export_project_transcripts(params.analysis, params.directory);
  if (!summary) return summary.failure();
  return encode_result(*summary);
}

}  // namespace clipmora::arms

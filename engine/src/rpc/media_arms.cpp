/*
 * Media method arms, each answering with the unsupported-method failure built from the context's
 * method name; their parameters are accepted and never read.
 */
#include "rpc/media_arms.h"

#include "rpc/unsupported_method.h"

namespace clipmora::arms {

EngineResult<JsonValue> probe_media_files(DispatchContext& context, PathsParams) { return unsupported_method(context); }

EngineResult<JsonValue> open_transcript_directory_command(DispatchContext& context, DirectoryParams) {
  return unsupported_method(context);
}

// The analysis parameters are ignored too, and no event is sent.
EngineResult<JsonValue> analyze_project_command(DispatchContext& context, AnalyzeParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> export_project_transcripts_command(DispatchContext& context, ExportTranscriptParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms

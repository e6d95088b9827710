#pragma once

// The arms of the media import, analysis and transcript methods. Their work
// is the media-analysis subsystem's (engine/src/media).

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

Result<JsonValue> probe_media_files(DispatchContext& context, PathsParams params);
Result<JsonValue> open_transcript_directory_command(DispatchContext& context, DirectoryParams params);
Result<JsonValue> analyze_project_command(DispatchContext& context, AnalyzeParams params);
Result<JsonValue> export_project_transcripts_command(DispatchContext& context, ExportTranscriptParams params);

}  // namespace clipmora::arms

#pragma once

// What edit planning sends: the planning instruction (saved or built in),
// the user's extra instructions, the fixed description of the answer, and
// the files: each video's final transcript as
// videos/<video folder>/transcript-chot.json, then the sound library as
// thu-vien-am-thanh.json. Also the preview of that request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/model_request.h"
#include "ai/prompt_templates.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"

namespace clipmora {

// The planning instruction, the instructions when not blank (trimmed, as
// "Yêu cầu thêm của người dùng: {}"), and the fixed output request.
std::vector<PromptSection> build_plan_prompt(const SavedPrompts& prompts, std::string_view instructions);

// One transcript file per video (its sentences as given), then the sound
// library. With a project, each video's working folder is created and the
// transcript files carry their paths there.
Result<std::vector<TextAttachment>> build_plan_attachments(const EngineDirectories& directories,
                                                                 const std::optional<std::string>& project_id,
                                                                 const std::vector<AnalyzedSource>& videos);

struct PlanRequest {
  ContentParts parts;
  std::string prompt_text;
};

// The request of a planning run for the videos with their final texts.
Result<PlanRequest> build_plan_request(const EngineDirectories& directories,
                                             const std::vector<AnalyzedSource>& videos, std::string_view instructions,
                                             const SavedPrompts& prompts);

// What a planning run would send. When the corrections do not make a final
// transcript, the recognised texts are shown with a note saying so;
// otherwise, with a project, the final transcript files are written too.
Result<PromptPreview> build_plan_prompt_preview(const EngineDirectories& directories,
                                                      const std::optional<std::string>& project_id,
                                                      const ProjectAnalysis& analysis,
                                                      const std::vector<AiCorrectedTranscript>& corrections,
                                                      std::string_view instructions);

}  // namespace clipmora

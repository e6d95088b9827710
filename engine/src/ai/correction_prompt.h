#pragma once

// One group's exchange of the transcript correction, apart from the call: a
// video's sentences cut into groups of at most 200, the files sent with a
// group (its sentences as transcript.json, the video's reference script as
// kich-ban.txt), the prompt, and the reading of the model's corrected
// transcript.json into corrected sentences. Also the preview of the first
// request of a run.

#include <cstddef>
#include <map>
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
#include "formats/transcript_file.h"

namespace clipmora {

inline constexpr std::size_t kCorrectionGroupSize = 200;

// The indices of a group's sentences in its video's segment list.
using CorrectionGroup = std::vector<std::size_t>;

// Indices 0..count-1 in order, cut into groups of 200 (the last may be
// shorter); none for no sentence.
std::vector<CorrectionGroup> split_into_batches(std::size_t count);

// The group's sentences (id, times, text); an index past the list is skipped.
std::vector<TranscriptFileSentence> correction_group_sentences(const AnalyzedSource& video,
                                                               const CorrectionGroup& group);

// "transcript.json" with the sentences, then "kich-ban.txt" with the script
// when there is one; each with its path inside `folder` when one is given.
std::vector<TextAttachment> correction_group_attachments(const std::vector<TranscriptFileSentence>& sentences,
                                                         const std::optional<std::string>& script,
                                                         const std::optional<std::filesystem::path>& folder);

// The editable correction instruction (its script form when a script goes
// with the group) and the fixed request for the output.
std::vector<PromptSection> build_correction_prompt(const SavedPrompts& prompts, bool has_script);

// The group's corrected sentences, one per sentence of the group in group
// order, from the model's transcript.json (an object with `sentences`, or a
// bare array of sentences, maybe in a code fence); sentences the reply
// leaves out keep their recognised text. Fails with the first problem of
// the reply.
Result<std::vector<AiCorrectedTranscript>> parse_correction_reply(std::string_view reply,
                                                                        const CorrectionGroup& group,
                                                                        const AnalyzedSource& video);

// What the first request of a correction run would send: the first group
// of the first video with sentences. With a project, the video's working
// folder is created and the files carry their paths there.
Result<PromptPreview> build_correction_prompt_preview(const EngineDirectories& directories,
                                                            const std::optional<std::string>& project_id,
                                                            const ProjectAnalysis& analysis,
                                                            const std::map<std::string, std::string>& scripts);

}  // namespace clipmora

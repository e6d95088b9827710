#pragma once

// The final transcript: the reviewed corrections of every sentence of a
// project, checked to cover the analysis exactly, in order, and to be ready.

#include <vector>

#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/corrected_transcript.h"

namespace clipmora {

// Which text of a correction becomes the sentence's text.
enum class FinalText { corrected, subtitle };

// A copy of the analysis in which every segment's text is the chosen text
// (trimmed) of its correction. The corrections must name every sentence once,
// in analysis order, with its recognised times and text, none still marked
// for review and none with an empty chosen text; the first check that fails
// gives the message.
Result<ProjectAnalysis> validate_final_transcript(const ProjectAnalysis& analysis,
                                                        const std::vector<AiCorrectedTranscript>& corrections,
                                                        FinalText choice);

}  // namespace clipmora

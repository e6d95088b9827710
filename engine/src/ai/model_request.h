#pragma once

// What the correction and the planning requests are made of: titled prompt
// sections joined into one prompt text, and text files sent before it. The
// same pieces make up the previews the user sees before sending.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_views.h"
#include "ai/content_parts.h"
#include "core/result.h"
#include "formats/analysis_records.h"

namespace clipmora {

// A titled part of a prompt, with the kind of the editable prompt text it
// shows (none for a fixed text).
using PromptSection = PromptPreviewSection;
// A text file handed to a model call; `path` says where the same content
// lies on disk (filled by the previews only, never sent).
using TextAttachment = PromptPreviewFile;

// The non-empty section texts in order, joined by an empty line ("\n\n").
std::string join_prompt_sections(const std::vector<PromptSection>& sections);

// The file `name` inside `folder`, as text.
std::string attachment_file_path(const std::filesystem::path& folder, std::string_view name);

// One "text_file" part per attachment (without its path), then the prompt
// as the "text" part.
ContentParts request_content_parts(const std::vector<TextAttachment>& attachments, std::string prompt_text);

// The checks every correction and planning request starts with: the
// analysis has videos ("Chưa có dữ liệu phân tích video."), and the speech
// of each is recognised ("Cần hoàn tất tách lời thoại trước.").
Status check_analysis_ready(const ProjectAnalysis& analysis);

// The text cut into words at Unicode white space and joined again with
// single spaces.
std::string join_words(std::string_view text);

}  // namespace clipmora

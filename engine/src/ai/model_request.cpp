/*
 * Builds the shared pieces of model requests: prompt sections are joined into one text,
 * attachments become content parts placed before that text, and a readiness check and a
 * white-space helper serve the request builders.
 */
#include "ai/model_request.h"

#include "core/utf8_text.h"

namespace clipmora {

std::string join_prompt_sections(const std::vector<PromptSection>& sections) {
  std::string prompt;
  for (const auto& section : sections) {
    // Empty texts are skipped before the separator check, so sections "A", "" and "B" give
    // "A\n\nB" with no doubled blank line.
    if (section.text.empty()) continue;
    if (!prompt.empty()) prompt += "\n\n";
    prompt += section.text;
  }
  return prompt;
}

std::string attachment_file_path(const std::filesystem::path& folder, std::string_view name) {
  return path_text(folder / std::filesystem::path(name));
}

ContentParts request_content_parts(const std::vector<TextAttachment>& attachments, std::string prompt_text) {
  ContentParts parts;
  for (const auto& attachment : attachments) {
    parts.push_back({{"type", "text_file"},
                     {"text_file",
                      {{"name", attachment.name}, {"mimeType", attachment.mime_type}, {"content", attachment.content}}}});
  }
  parts.push_back(text_part(std::move(prompt_text)));
  return parts;
}

Status check_analysis_ready(const ProjectAnalysis& analysis) {
  if (analysis.sources.empty()) return fail("Chưa có dữ liệu phân tích video.");
  for (const auto& video : analysis.sources) {
    if (!video.analysis.transcript_completed) return fail("Cần hoàn tất tách lời thoại trước.");
  }
  return {};
}

std::string join_words(std::string_view text) {
  std::string joined;
  // For example "  a\t b " yields "a b": leading, trailing and repeated white space all vanish.
  for (const std::string_view word : split_at_white_space(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  return joined;
}

}  // namespace clipmora

#pragma once

// Content parts: what a model call sends, as an ordered list of small JSON
// objects in the vocabulary of OpenAI-compatible chat messages, chosen by
// their `type`: "text" {text}, "text_file" {text_file: {name, mimeType,
// content}} (the engine's own kind), "image_url" {image_url: {url}} and
// "input_audio" {input_audio: {data}}. Callers put the attached files first
// and the prompt last. Each wire family receives them in its own form; parts
// a conversion cannot carry are dropped silently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace clipmora {

using ContentParts = std::vector<JsonValue>;

// A "text" part.
JsonValue text_part(std::string text);

// The three texts of a part's `text_file` object (its `type` is not looked at).
struct TextFilePart {
  std::string_view name;
  std::string_view mime_type;
  std::string_view content;
};
std::optional<TextFilePart> read_text_file_part(const JsonValue& part);

// True when some part's `type` is "text_file".
bool has_text_file_part(const ContentParts& parts);

// The parts' Gemini form: a text file becomes a label and inline text/plain
// data, audio and data-URL images inline data, texts text parts.
JsonValue to_gemini_parts(const ContentParts& parts);

// The parts' Claude form: a text file becomes a text document, a data-URL
// image a Base64 image, a text a text block.
JsonValue to_claude_content_blocks(const ContentParts& parts);

// The parts' OpenAI-compatible form, one element per part: a text file as a
// file part with a data URL, or, with `inline_text_files`, as the text
// "Tệp {name}:\n{content}"; every other part unchanged.
JsonValue to_openai_content(const ContentParts& parts, bool inline_text_files);

}  // namespace clipmora

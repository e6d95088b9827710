/*
 * Converts the engine's content parts into each wire family's message content. The Gemini and
 * Claude conversions choose a branch by the part's type string. The OpenAI-compatible conversion
 * only asks whether read_text_file_part finds a complete text_file object. Parts a family cannot
 * take are left out without error: audio for Claude, an image that is not a Base64 data URL, or a
 * malformed file. Kept parts stay in input order.
 */
#include "ai/content_parts.h"

#include "core/base64.h"
#include "core/message_format.h"

namespace clipmora {
namespace {

// Returns the member only when it is itself an object, so a text_file or image_url given as a
// string is treated as absent.
const JsonValue* object_member(const JsonValue& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_object()) return nullptr;
  return &*found;
}

// The part's `type`, or "" when it has none that is a string.
std::string_view type_of(const JsonValue& part) {
  const std::string* type = string_member(part, "type");
  return type ? std::string_view(*type) : std::string_view();
}

struct DataUrl {
  std::string media_type;
  std::string data;
};

// The image of an "image_url" part when its URL is a Base64 data URL.
std::optional<DataUrl> image_data_url(const JsonValue& part) {
  // Only "data:<type>;base64,<data>" URLs qualify. For example "data:image/png;base64,AAA" gives
  // media type "image/png" and data "AAA". An https URL or a data URL without ";base64," yields
  // nothing, and the image is dropped.
  const JsonValue* image = object_member(part, "image_url");
  const std::string* url = image ? string_member(*image, "url") : nullptr;
  if (!url || !url->starts_with("data:")) return std::nullopt;
  const std::string_view rest = std::string_view(*url).substr(5);
  constexpr std::string_view kMarker = ";base64,";
  const std::size_t marker = rest.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  return DataUrl{std::string(rest.substr(0, marker)), std::string(rest.substr(marker + kMarker.size()))};
}

JsonValue inline_data(std::string mime_type, std::string data) {
  return {{"inlineData", {{"mimeType", std::move(mime_type)}, {"data", std::move(data)}}}};
}

}  // namespace

JsonValue text_part(std::string text) { return {{"type", "text"}, {"text", std::move(text)}}; }

std::optional<TextFilePart> read_text_file_part(const JsonValue& part) {
  const JsonValue* file = object_member(part, "text_file");
  if (!file) return std::nullopt;
  const std::string* name = string_member(*file, "name");
  const std::string* mime_type = string_member(*file, "mimeType");
  const std::string* content = string_member(*file, "content");
  // All three strings must be present. A part missing any of them reads as no file, which drops it
  // for Gemini and Claude and passes it through unchanged in the OpenAI-compatible form.
  if (!name || !mime_type || !content) return std::nullopt;
  return TextFilePart{*name, *mime_type, *content};
}

// Looks only at type, while to_openai_content looks only at the text_file member, so the two can
// disagree on a part that has one without the other.
bool has_text_file_part(const ContentParts& parts) {
  for (const auto& part : parts) {
    if (type_of(part) == "text_file") return true;
  }
  return false;
}

JsonValue to_gemini_parts(const ContentParts& parts) {
  JsonValue converted = JsonValue::array();
  for (const auto& part : parts) {
    const std::string_view type = type_of(part);
    if (type == "text_file") {
      if (auto file = read_text_file_part(part)) {
        // Each file becomes two Gemini parts: a label with its name, then its content as Base64
        // text/plain inline data.
        converted.push_back({{"text", fill_message("Tệp đính kèm: {}", {file->name})}});
        converted.push_back(inline_data("text/plain", encode_base64(file->content)));
      }
    } else if (type == "input_audio") {
      const JsonValue* audio = object_member(part, "input_audio");
      if (const std::string* data = audio ? string_member(*audio, "data") : nullptr) {
        // The audio data is passed on as given and always labelled audio/wav.
        converted.push_back(inline_data("audio/wav", *data));
      }
    } else if (type == "image_url") {
      if (auto image = image_data_url(part)) {
        converted.push_back(inline_data(std::move(image->media_type), std::move(image->data)));
      }
    } else if (type == "text") {
      if (const std::string* text = string_member(part, "text")) converted.push_back({{"text", *text}});
    }
  }
  return converted;
}

JsonValue to_claude_content_blocks(const ContentParts& parts) {
  JsonValue blocks = JsonValue::array();
  for (const auto& part : parts) {
    const std::string_view type = type_of(part);
    if (type == "text_file") {
      if (auto file = read_text_file_part(part)) {
        blocks.push_back({{"type", "document"},
                          {"title", file->name},
                          {"source", {{"type", "text"}, {"media_type", "text/plain"}, {"data", file->content}}}});
      }
    } else if (type == "image_url") {
      if (auto image = image_data_url(part)) {
        blocks.push_back(
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", std::move(image->media_type)}, {"data", image->data}}}});
      }
    } else if (type == "text") {
      if (const std::string* text = string_member(part, "text")) blocks.push_back({{"type", "text"}, {"text", *text}});
    }
  }
  return blocks;
}

JsonValue to_openai_content(const ContentParts& parts, bool inline_text_files) {
  JsonValue content = JsonValue::array();
  for (const auto& part : parts) {
    const auto file = read_text_file_part(part);
    if (!file) {
      // Anything that is not a complete text file, images and audio included, is copied as it
      // stands.
      content.push_back(part);
    } else if (inline_text_files) {
      content.push_back(text_part(fill_message("Tệp {}:\n{}", {file->name, file->content})));
    } else {
      content.push_back(
          {{"type", "file"},
           {"file",
            {{"filename", file->name},
             {"file_data", fill_message("data:{};base64,{}", {file->mime_type, encode_base64(file->content)})}}}});
    }
  }
  return content;
}

}  // namespace clipmora

#pragma once

// Replies of the AI providers as the engine reads them: the edit-planning
// reply that a model writes (sections, hooks and keywords), and the reply of
// an OpenAI-compatible chat-completions endpoint. Every record here skips the
// member names it does not declare, at any level. What a reply's sentence
// numbers, styles and sounds mean is checked by the planning, not here.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

// Where a new topic starts: the sentence `sentence` of the video `video`.
struct AiSection {
  std::string video;
  std::uint64_t sentence = 0;
  std::optional<std::string> sound;  // a sound-effect id
  std::string label;

  bool operator==(const AiSection&) const = default;
};
const JsonRecordFormat<AiSection>& json_record_format(std::type_identity<AiSection>);

// A big-text hook shown at the words `phrase` of a sentence.
struct AiHook {
  std::string video;
  std::uint64_t sentence = 0;
  std::string phrase;
  std::string text;
  std::optional<std::string> style;
  std::optional<std::string> sound;

  bool operator==(const AiHook&) const = default;
};
const JsonRecordFormat<AiHook>& json_record_format(std::type_identity<AiHook>);

// The planning reply ("ke-hoach.json"); each list may be left out.
struct AiPlanEnvelope {
  std::vector<AiSection> sections;
  std::vector<AiHook> hooks;
  std::vector<std::string> keywords;

  bool operator==(const AiPlanEnvelope&) const = default;
};
const JsonRecordFormat<AiPlanEnvelope>& json_record_format(std::type_identity<AiPlanEnvelope>);

struct ChatMessage {
  std::string content;

  bool operator==(const ChatMessage&) const = default;
};
const JsonRecordFormat<ChatMessage>& json_record_format(std::type_identity<ChatMessage>);

struct ChatChoice {
  ChatMessage message;

  bool operator==(const ChatChoice&) const = default;
};
const JsonRecordFormat<ChatChoice>& json_record_format(std::type_identity<ChatChoice>);

struct ChatResponse {
  std::vector<ChatChoice> choices;

  bool operator==(const ChatResponse&) const = default;
};
const JsonRecordFormat<ChatResponse>& json_record_format(std::type_identity<ChatResponse>);

}  // namespace clipmora

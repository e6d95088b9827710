/*
 * Member tables for the AI reply records, each built on first use as a function-local static and
 * returned as the same object afterwards. Every table is lenient, so members a reply adds beyond
 * these are skipped. The chat reply is read only down the path choices, message, content.
 */
#include "formats/ai_reply.h"

namespace clipmora {

const JsonRecordFormat<AiSection>& json_record_format(std::type_identity<AiSection>) {
  // Only sentence is required in a section; video and label take their defaults when absent, and
  // sound may be left out.
  static const JsonRecordFormat<AiSection> format("AiSection", JsonStrictness::lenient, {
      defaulted_member("video", &AiSection::video),
      required_member("sentence", &AiSection::sentence, json_usize),
      optional_defaulted_member("sound", &AiSection::sound),
      defaulted_member("label", &AiSection::label),
  });
  return format;
}

const JsonRecordFormat<AiHook>& json_record_format(std::type_identity<AiHook>) {
  // A hook needs both sentence and text; a missing one fails the whole hook and, through the list,
  // the reply.
  static const JsonRecordFormat<AiHook> format("AiHook", JsonStrictness::lenient, {
      defaulted_member("video", &AiHook::video),
      required_member("sentence", &AiHook::sentence, json_usize),
      defaulted_member("phrase", &AiHook::phrase),
      required_member("text", &AiHook::text),
      optional_defaulted_member("style", &AiHook::style),
      optional_defaulted_member("sound", &AiHook::sound),
  });
  return format;
}

const JsonRecordFormat<AiPlanEnvelope>& json_record_format(std::type_identity<AiPlanEnvelope>) {
  // Every list may be absent, so "{}" reads as an empty plan.
  static const JsonRecordFormat<AiPlanEnvelope> format("AiPlanEnvelope", JsonStrictness::lenient, {
      defaulted_member("sections", &AiPlanEnvelope::sections),
      defaulted_member("hooks", &AiPlanEnvelope::hooks),
      defaulted_member("keywords", &AiPlanEnvelope::keywords),
  });
  return format;
}

// content is required, so a message without it fails the reading of the whole chat reply.
const JsonRecordFormat<ChatMessage>& json_record_format(std::type_identity<ChatMessage>) {
  static const JsonRecordFormat<ChatMessage> format("ChatMessage", JsonStrictness::lenient, {
      required_member("content", &ChatMessage::content),
  });
  return format;
}

const JsonRecordFormat<ChatChoice>& json_record_format(std::type_identity<ChatChoice>) {
  static const JsonRecordFormat<ChatChoice> format("ChatChoice", JsonStrictness::lenient, {
      required_member("message", &ChatChoice::message),
  });
  return format;
}

const JsonRecordFormat<ChatResponse>& json_record_format(std::type_identity<ChatResponse>) {
  static const JsonRecordFormat<ChatResponse> format("ChatResponse", JsonStrictness::lenient, {
      required_member("choices", &ChatResponse::choices),
  });
  return format;
}

}  // namespace clipmora

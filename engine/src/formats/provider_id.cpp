/*
 * Builds the provider text table and two lookups over it, so reading, writing and name conversion
 * all use the same six lower-case names.
 */
#include "formats/provider_id.h"

namespace clipmora {

const JsonEnumFormat<ProviderId>& json_enum_format(std::type_identity<ProviderId>) {
  static const JsonEnumFormat<ProviderId> format{
      {ProviderId::gemini, "gemini"}, {ProviderId::openai, "openai"}, {ProviderId::deepseek, "deepseek"},
      {ProviderId::grok, "grok"},     {ProviderId::claude, "claude"}, {ProviderId::qwen, "qwen"},
  };
  return format;
}

// An unlisted or differently cased name, such as "OpenAI", gets the enum table's refusal.
Result<ProviderId> provider_id_from_name(std::string_view name) {
  return json_enum_format(std::type_identity<ProviderId>{}).from_text(name);
}

std::string_view provider_id_name(ProviderId provider) {
  return json_enum_format(std::type_identity<ProviderId>{}).text_of(provider);
}

}  // namespace clipmora

/*
 * Looks up the fixed facts of each provider and turns a provider name from a request into its id.
 */
#include "ai/providers.h"

#include <string>

#include "core/utf8_text.h"

namespace clipmora {

const ProviderFacts& provider_facts(ProviderId provider) {
  // Indexed by the ProviderId value, so the six rows must follow the order of the enum.
  static constexpr std::array<ProviderFacts, 6> kFacts = {{
      {"Gemini", "gemini-2.5-flash", "", "/v1beta/models/{}:generateContent", WireFamily::gemini},
      {"ChatGPT", "gpt-4.1", "/v1", "/v1/chat/completions", WireFamily::openai_compatible},
      {"DeepSeek", "deepseek-chat", "", "/v1/chat/completions", WireFamily::openai_compatible},
      {"Grok", "grok-4.1-fast", "/v1", "/v1/chat/completions", WireFamily::openai_compatible},
      {"Claude", "claude-sonnet-4-5", "/v1", "/v1/messages", WireFamily::claude},
      {"Qwen", "qwen-plus", "/compatible-mode/v1", "/compatible-mode/v1/chat/completions",
       WireFamily::openai_compatible},
  }};
  return kFacts[static_cast<std::size_t>(provider)];
}

Result<ProviderId> parse_ai_provider(std::string_view text) {
  std::string name(trim_white_space(text));
  // Only ASCII letters are lowered, so "Gemini" and " GEMINI " both match, while other characters
  // pass unchanged to provider_id_from_name.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto provider = provider_id_from_name(name);
  if (!provider) return fail("Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.");
  return provider;
}

}  // namespace clipmora

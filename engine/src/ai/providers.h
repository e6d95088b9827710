#pragma once

// The AI providers as the engine knows them: label, default model, the path
// of the public API base URL, and the wire format each one speaks. "qwen" is
// a full provider but not one of the five offered by default.

#include <array>
#include <string_view>

#include "core/result.h"
#include "formats/provider_id.h"

namespace clipmora {

enum class WireFamily { gemini, claude, openai_compatible };

struct ProviderFacts {
  std::string_view label;          // the name in user-facing messages
  std::string_view default_model;
  std::string_view base_path;      // after the host in the public API base URL
  std::string_view chat_path;      // the request path of a chat call (Gemini's holds "{}" for the model)
  WireFamily family;
};

const ProviderFacts& provider_facts(ProviderId provider);

// The providers of the default settings and of the settings view, in order.
inline constexpr std::array<ProviderId, 5> kOfferedProviders = {
    ProviderId::gemini, ProviderId::openai, ProviderId::deepseek, ProviderId::grok, ProviderId::claude};

// A provider named in a request: trimmed of white space, ASCII letters in
// any case. Fails with "Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.".
Result<ProviderId> parse_ai_provider(std::string_view text);

}  // namespace clipmora

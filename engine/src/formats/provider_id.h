#pragma once

// The AI providers, in their fixed order (also the order of the `providers`
// object of the AI settings file). Each is written by its JSON name.

#include <string_view>
#include <type_traits>

#include "core/result.h"
#include "json/json_enum.h"

namespace clipmora {

enum class ProviderId { gemini, openai, deepseek, grok, claude, qwen };
const JsonEnumFormat<ProviderId>& json_enum_format(std::type_identity<ProviderId>);

// The provider whose JSON name is exactly `name` (letter case counts, nothing
// is trimmed), or "unknown variant `{}`, expected one of `gemini`, ...".
Result<ProviderId> provider_id_from_name(std::string_view name);
// Its JSON name: "gemini", "openai", "deepseek", "grok", "claude" or "qwen".
std::string_view provider_id_name(ProviderId provider);

}  // namespace clipmora

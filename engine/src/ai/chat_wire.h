#pragma once

// The three wire formats of the providers' chat APIs: where a call goes,
// with which headers and which body, and how the reply text is read back.
// Gemini (`gemini`), Claude (`claude`) and OpenAI-compatible chat
// completions (`openai`, `deepseek`, `grok`, `qwen`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/content_parts.h"
#include "ai/key_model_pairs.h"
#include "core/result.h"
#include "core/json_value.h"
#include "http/http_client.h"

namespace clipmora {

// The request URL of a chat call on the provider's API origin: https, or
// http on a loopback host (localhost, 127.0.0.1, [::1]) only. The Gemini
// model goes into the path as one percent-encoded segment.
Result<std::string> chat_endpoint(std::string_view origin, ProviderId provider, std::string_view model);

// The family's authentication headers and the JSON content type.
std::vector<HttpHeader> chat_headers(const KeyModelPair& pair);

// The family's request body (temperature 0.2; a JSON reply asked for where
// the family can say so).
JsonValue chat_request_body(const KeyModelPair& pair, const ContentParts& parts, bool json_mode,
                            bool inline_text_files);

// The reply text of a successful reply body, or the family's message why
// there is none.
Result<std::string> extract_reply_text(ProviderId provider, std::string_view body);

// The message of a reply outside 200-299: its body (lossy UTF-8, trimmed, at
// most 2,000 characters) after the status, or the status alone.
std::string http_error_message(long status, std::string_view body);

}  // namespace clipmora

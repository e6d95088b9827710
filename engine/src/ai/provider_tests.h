#pragma once

// Trying a provider from the AI settings screen: whether some pair answers
// with JSON (the connection test), what the user's own question gets (the
// run test, every attempt reported), and which stored keys work at all (the
// key diagnosis, no pause, nothing remembered or counted). Each model call
// leaves a trace file under the storage root's logs/external-traces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_views.h"
#include "ai/pair_rotation.h"
#include "core/result.h"

namespace clipmora {

// The reply without the white space and the Markdown code fence around it
// ("```json" or "```" before, "```" after), read as one JSON value.
Result<JsonValue> parse_fenced_json(std::string_view reply);

// The pairs in rotation order until one answers JSON.
Result<ProviderConnectionResult> test_provider_connection(const AiCallContext& context,
                                                                std::string_view provider);

// The question (1 to 2,000 bytes, not blank) to the pairs in rotation order
// until one answers (with JSON when `json_mode`); a run without a good
// answer is still a result.
Result<ProviderRunTestResult> run_provider_test(const AiCallContext& context, std::string_view provider,
                                                      std::string_view prompt, bool json_mode);

// Each key (or only the one numbered `selected_key_number`) with its models
// in order until one answers.
Result<KeyDiagnosisReport> diagnose_provider_keys(const AiCallContext& context, std::string_view provider,
                                                        std::optional<std::uint64_t> selected_key_number);

}  // namespace clipmora

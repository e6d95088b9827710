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
#include <type_traits>
#include <vector>

#include "ai/key_diagnosis.h"
#include "ai/pair_rotation.h"
#include "core/engine_result.h"
#include "formats/json_record.h"

namespace clipmora {

struct ProviderConnectionResult {
  std::string provider;  // the provider's id text
  std::string model;     // of the pair that answered
  std::string message;
};
const JsonRecordFormat<ProviderConnectionResult>& json_record_format(std::type_identity<ProviderConnectionResult>);

struct ProviderTestAttempt {
  std::uint64_t attempt = 0;  // from 1
  std::uint64_t key_number = 0;
  std::string key_id;
  std::string model;
  std::string status;  // "success" or "error"
  std::string reason;
  std::uint64_t elapsed_ms = 0;
};
const JsonRecordFormat<ProviderTestAttempt>& json_record_format(std::type_identity<ProviderTestAttempt>);

struct ProviderRunTestResult {
  bool success = false;
  std::string provider;
  std::optional<std::string> model;  // the model that answered
  std::optional<std::string> text;   // its reply, unchanged
  std::optional<std::string> error;
  std::uint64_t attempts = 0;
  std::uint64_t elapsed_ms = 0;
  std::optional<bool> json_valid;  // true when asked for JSON and it parsed
  std::vector<ProviderTestAttempt> trace;
};
const JsonRecordFormat<ProviderRunTestResult>& json_record_format(std::type_identity<ProviderRunTestResult>);

// The reply without the white space and the Markdown code fence around it
// ("```json" or "```" before, "```" after), read as one JSON value.
EngineResult<JsonValue> parse_fenced_json(std::string_view reply);

// The pairs in rotation order until one answers JSON.
EngineResult<ProviderConnectionResult> test_provider_connection(const AiCallContext& context,
                                                                std::string_view provider);

// The question (1 to 2,000 bytes, not blank) to the pairs in rotation order
// until one answers (with JSON when `json_mode`); a run without a good
// answer is still a result.
EngineResult<ProviderRunTestResult> run_provider_test(const AiCallContext& context, std::string_view provider,
                                                      std::string_view prompt, bool json_mode);

// Each key (or only the one numbered `selected_key_number`) with its models
// in order until one answers.
EngineResult<KeyDiagnosisReport> diagnose_provider_keys(const AiCallContext& context, std::string_view provider,
                                                        std::optional<std::uint64_t> selected_key_number);

}  // namespace clipmora

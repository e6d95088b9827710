#pragma once

// Key and model pairs: every model call is made with one key and one model
// of a provider; a failed call moves on to the next pair. A provider's pair
// list is key-major (each stored key with each model in order); the key of
// CLIPMORA_AI_API_KEY stands in for a provider with no stored key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_settings_store.h"
#include "core/result.h"
#include "formats/provider_id.h"

namespace clipmora {

inline constexpr std::uint64_t kMaxSweepDelayMs = 2000;

struct KeyModelPair {
  ProviderId provider = ProviderId::gemini;
  std::string key_id;
  std::string api_key;  // the plain key
  std::string model;
  std::uint64_t sweep_delay_ms = 0;  // the pause after a failed attempt, at most 2000

  bool operator==(const KeyModelPair&) const = default;
};

// The provider's pairs. Fails when it has no entry, is disabled, has a model
// list that does not normalise, or has no key at all.
Result<std::vector<KeyModelPair>> resolve_provider_credentials(const AiSettingsStore& store,
                                                                     ProviderId provider);

// The pairs of the default provider (a stored "qwen" counts as "gemini").
Result<std::vector<KeyModelPair>> default_provider_credentials(const AiSettingsStore& store);

// Whether the default provider has at least one pair.
bool is_ai_configured(const AiSettingsStore& store);

// SHA-256 over provider, key id and model of every pair in order.
std::string pair_list_fingerprint(const std::vector<KeyModelPair>& pairs);

// The key's number (from 1) among the distinct key ids of the list in order
// of first appearance; 1 when it is not there.
std::uint64_t key_number_of(const std::vector<KeyModelPair>& pairs, std::string_view key_id);

// Counts one more successful call with the stored key; a key that is not
// stored (the environment's, or one removed meanwhile) changes nothing.
Status increment_key_usage(AiSettingsStore& store, ProviderId provider, std::string_view key_id);

}  // namespace clipmora

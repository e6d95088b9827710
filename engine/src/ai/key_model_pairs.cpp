/*
 * Turns a provider's stored settings into the ordered key and model pairs that model calls rotate
 * through. It also offers small helpers over such lists: a fingerprint, a key's ordinal and a
 * usage counter. Each resolution loads the settings anew from the store, so the pairs reflect the
 * latest saved keys and models.
 */
#include "ai/key_model_pairs.h"

#include <algorithm>
#include <limits>

#include "ai/ai_settings_file.h"
#include "ai/providers.h"
#include "core/message_format.h"
#include "core/sha256.h"
#include "core/utf8_text.h"
#include "storage/secret_redaction.h"

namespace clipmora {
namespace {

// A key's id and plain value, before it is paired with the models.
struct KeyOfPairs {
  std::string id;
  std::string value;
};

Result<std::vector<KeyOfPairs>> keys_of(const AiSettingsStore& store, const StoredProviderSettings& entry,
                                              ProviderId provider) {
  std::vector<KeyOfPairs> keys;
  for (const auto& key : entry.keys) keys.push_back({key.id, key.value});
  // Stored keys always win; the environment key is consulted only for a provider that has none
  // stored.
  if (!keys.empty()) return keys;
  const auto& environment = store.environment_key();
  // An environment value that is not valid UTF-8, or that holds only white space, counts as no
  // key.
  if (environment && is_valid_utf8(*environment) && !is_unicode_white_space_only(*environment)) {
    remember_secret(*environment);
    keys.push_back({api_key_id(*environment), *environment});
    return keys;
  }
  return fail(fill_message("Chưa cấu hình khóa {}.", {provider_facts(provider).label}));
}

}  // namespace

Result<std::vector<KeyModelPair>> resolve_provider_credentials(const AiSettingsStore& store,
                                                                     ProviderId provider) {
  auto settings = store.load();
  if (!settings) return settings.failure();
  const auto found = settings->providers.find(provider);
  if (found == settings->providers.end()) return fail("Không tìm thấy cấu hình nhà cung cấp mặc định.");
  const StoredProviderSettings& entry = found->second;
  if (!entry.enabled) return fail(fill_message("Nhà cung cấp {} đang tắt.", {provider_facts(provider).label}));
  auto models = normalize_model_list(entry.model);
  if (!models) return models.failure();
  auto keys = keys_of(store, entry, provider);
  if (!keys) return keys.failure();

  // Clamped rather than refused: a stored 5000 becomes 2000.
  const std::uint64_t sweep_delay_ms = std::min(entry.sweep_delay_ms, kMaxSweepDelayMs);
  std::vector<KeyModelPair> pairs;
  // Key-major order: keys k1, k2 with models m1, m2 give (k1,m1), (k1,m2), (k2,m1), (k2,m2).
  for (const auto& key : *keys) {
    for (const auto& model : *models) pairs.push_back({provider, key.id, key.value, model, sweep_delay_ms});
  }
  return pairs;
}

Result<std::vector<KeyModelPair>> default_provider_credentials(const AiSettingsStore& store) {
  auto settings = store.load();
  if (!settings) return settings.failure();
  const ProviderId provider =
      settings->default_provider == ProviderId::qwen ? ProviderId::gemini : settings->default_provider;
  return resolve_provider_credentials(store, provider);
}

bool is_ai_configured(const AiSettingsStore& store) {
  auto pairs = default_provider_credentials(store);
  return pairs && !pairs->empty();
}

std::string pair_list_fingerprint(const std::vector<KeyModelPair>& pairs) {
  Sha256 hasher;
  for (const auto& pair : pairs) {
    hasher.update(provider_id_name(pair.provider));
    // The zero-byte separators and the closing 0xFF byte of each pair keep field and pair
    // boundaries apart, so key "ab" with model "c" hashes differently from key "a" with model
    // "bc".
    hasher.update(std::string_view("\0", 1));
    hasher.update(pair.key_id);
    hasher.update(std::string_view("\0", 1));
    hasher.update(pair.model);
    hasher.update(std::string_view("\xFF", 1));
  }
  return sha256_hex(hasher.finish());
}

std::uint64_t key_number_of(const std::vector<KeyModelPair>& pairs, std::string_view key_id) {
  // Views into the pairs' own key ids, valid only for this call.
  std::vector<std::string_view> seen;
  for (const auto& pair : pairs) {
    if (std::find(seen.begin(), seen.end(), pair.key_id) != seen.end()) continue;
    seen.push_back(pair.key_id);
    // Keys k1, k1, k2 give k2 the number 2, because a key repeated across models counts once.
    if (pair.key_id == key_id) return seen.size();
  }
  return 1;
}

Status increment_key_usage(AiSettingsStore& store, ProviderId provider, std::string_view key_id) {
  auto updated = store.update([&](StoredAiSettings& settings) -> Result<AiSettingsStore::Change> {
    const auto found = settings.providers.find(provider);
    if (found == settings.providers.end()) return AiSettingsStore::Change::keep;
    for (auto& key : found->second.keys) {
      if (key.id != key_id) continue;
      // Saturates at the largest uint64 value instead of wrapping to zero.
      if (key.usage_count < std::numeric_limits<std::uint64_t>::max()) ++key.usage_count;
      return AiSettingsStore::Change::save;
    }
    // A missing provider or key asks for no save, so nothing is written.
    return AiSettingsStore::Change::keep;
  });
  if (!updated) return updated.failure();
  return {};
}

}  // namespace clipmora

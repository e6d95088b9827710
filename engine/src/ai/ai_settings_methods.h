#pragma once

// What the AI settings screen does: read the settings as a view in which
// every key is masked, add and remove keys, set a provider's models, choose
// the default provider, save a provider's whole configuration at once, and
// read a provider's keys back on explicit request. Each change loads the
// file, changes it and saves it whole under the settings lock; a change that
// fails before its save leaves the file as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_settings_store.h"
#include "ai/ai_views.h"
#include "core/result.h"
#include "formats/ai_settings_records.h"

namespace clipmora {

// The five offered providers in order (a provider without an entry with its
// defaults; "qwen" never listed), a stored default "qwen" shown as "gemini";
// each provider's endpoint is its public API base URL on its origin.
AiSettingsView ai_settings_view(const StoredAiSettings& settings, const AiProviderOrigins& origins);

// The key with its middle hidden: at most a quarter of it shows, split
// between its two ends, around eight bullets.
std::string masked_key(std::string_view key);

// Tab, line feed and carriage return as \t, \n, \r; other control
// characters as \u{hex}.
std::string escape_control_chars(std::string_view text);

Result<AiSettingsView> read_ai_settings_view(const AiSettingsStore& store);
Result<AiSettingsView> add_provider_key(AiSettingsStore& store, std::string_view provider,
                                              std::string_view api_key);
Result<AiSettingsView> remove_provider_key(AiSettingsStore& store, std::string_view provider,
                                                 std::string_view key_id);
Result<AiSettingsView> set_provider_model(AiSettingsStore& store, std::string_view provider,
                                                std::string_view model);
Result<AiSettingsView> set_default_provider(AiSettingsStore& store, std::string_view provider);
// Without `keys` the stored keys stay; with them they replace the stored ones
// (repeats dropped), each keeping the usage count stored under its id.
Result<AiSettingsView> save_provider_configuration(AiSettingsStore& store, std::string_view provider,
                                                         const std::optional<std::vector<std::string>>& keys,
                                                         const std::vector<std::string>& models, bool enabled,
                                                         std::uint64_t sweep_delay_ms);
// The provider's stored keys in the clear, in stored order.
Result<std::vector<std::string>> read_provider_secrets(const AiSettingsStore& store, std::string_view provider);

}  // namespace clipmora

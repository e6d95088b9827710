#pragma once

// The AI settings file `settings/ai-settings.json` of the data folder: what
// the user configured for each provider, with every API key protected
// ("dpapi-v1:" and the Base64 of the protected blob; a key is never written
// in the clear). In memory the keys are plain. The file is read afresh by
// every operation and written back whole; until its first save the default
// settings stand in for it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/key_protection.h"
#include "core/result.h"
#include "formats/ai_settings_records.h"

namespace clipmora {

inline constexpr std::uint64_t kDefaultSweepDelayMs = 200;

// Schema 1, default provider "gemini", the five offered providers each with
// its default model, no key, enabled, a pause of 200 ms.
StoredAiSettings default_ai_settings();

// The provider's entry, inserted first (default model, no key, enabled,
// 200 ms) when the settings have none.
StoredProviderSettings& provider_entry(StoredAiSettings& settings, ProviderId provider);

// `data_dir`/settings/ai-settings.json, after creating the settings folder.
Result<std::filesystem::path> ai_settings_path(const std::filesystem::path& data_dir);

// The settings of the file (the defaults when it cannot be queried), keys
// opened; every key is handed to the log redaction.
Result<StoredAiSettings> load_ai_settings(const std::filesystem::path& path, const KeyProtection& protection);

// Replaces the file in one step (mode 0600) with the settings, every key
// protected afresh.
Status save_ai_settings(const std::filesystem::path& path, const StoredAiSettings& settings,
                              const KeyProtection& protection);

// The plain key of a stored `value`, or the message why it cannot be opened.
Result<std::string> unprotect_key_value(std::string_view stored, const KeyProtection& protection);

// The key as received when it is not blank and holds at most 8192 bytes.
Result<std::string> validate_api_key(std::string_view key);

// The first 12 bytes of the key's SHA-256, in 24 lower-case hex digits.
std::string api_key_id(std::string_view key);

// The model names of a text separated by ",", ";" or line feeds: each
// trimmed, 1 to 160 bytes without control characters, repeats dropped, 1 to
// 20 of them.
Result<std::vector<std::string>> normalize_model_list(std::string_view text);

// The names as the settings store them: joined by single line feeds.
std::string join_model_list(const std::vector<std::string>& models);

}  // namespace clipmora

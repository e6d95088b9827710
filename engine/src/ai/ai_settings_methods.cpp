/*
 * Turns the stored AI settings into the masked view the settings screen receives, and applies each
 * edit of that screen through AiSettingsStore::update. Every edit first parses the provider name
 * and validates its input outside the lock. It then runs a change callback that alters the freshly
 * loaded settings and answers save or keep. The view is rebuilt from the settings that update
 * returns, or update's failure is passed on. Keys appear in views only through masked_key; only
 * read_provider_secrets returns them in the clear.
 */
#include "ai/ai_settings_methods.h"

#include <algorithm>
#include <cstdio>

#include "ai/ai_settings_file.h"
#include "ai/key_model_pairs.h"
#include "ai/providers.h"
#include "core/utf8_text.h"
#include "storage/secret_redaction.h"

namespace clipmora {
namespace {

// Checked both when one key is added and when a provider's keys are replaced.
constexpr std::size_t kMaxKeysPerProvider = 50;
constexpr std::string_view kBullets = "••••••••";

using Change = AiSettingsStore::Change;

// A failed load or update passes its failure on; otherwise the view is built with the store's
// provider origins.
Result<AiSettingsView> view_of(const AiSettingsStore& store, Result<StoredAiSettings> settings) {
  if (!settings) return settings.failure();
  return ai_settings_view(*settings, store.origins());
}

// Splits the text into one slice per code point, each running from one cursor position to the
// next, so masking counts characters rather than bytes.
std::vector<std::string_view> characters_of(std::string_view text) {
  std::vector<std::string_view> characters;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t ignored = 0;
    next_utf8_code_point(text, at, ignored);
    characters.push_back(text.substr(start, at - start));
  }
  return characters;
}

std::string joined(const std::vector<std::string_view>& characters, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text.append(characters[i]);
  return text;
}

ProviderSettingsView provider_view(ProviderId provider, const StoredProviderSettings& entry,
                                   const AiProviderOrigins& origins) {
  const ProviderFacts& facts = provider_facts(provider);
  ProviderSettingsView view;
  view.id = std::string(provider_id_name(provider));
  view.label = std::string(facts.label);
  auto models = normalize_model_list(entry.model);
  // Stored model text that no longer normalizes is shown as the provider's default model instead
  // of failing the whole view.
  view.models = models ? std::move(*models) : std::vector<std::string>{std::string(facts.default_model)};
  view.model = join_model_list(view.models);
  view.enabled = entry.enabled;
  view.sweep_delay_ms = entry.sweep_delay_ms;
  // The endpoint joins the deployment's origin for this provider with the provider's fixed base
  // path.
  view.endpoint = origins.of(provider) + std::string(facts.base_path);
  // Each key appears only masked, with its id and usage count; the rate-limit flag is always false
  // here.
  for (const auto& key : entry.keys) view.keys.push_back({key.id, masked_key(key.value), key.usage_count, false});
  return view;
}

}  // namespace

AiSettingsView ai_settings_view(const StoredAiSettings& settings, const AiProviderOrigins& origins) {
  AiSettingsView view;
  view.default_provider =
      provider_id_name(settings.default_provider == ProviderId::qwen ? ProviderId::gemini : settings.default_provider);
  // The copy lets provider_entry insert defaults for providers missing from the file without
  // changing the caller's settings.
  StoredAiSettings filled = settings;
  for (ProviderId provider : kOfferedProviders) {
    view.providers.push_back(provider_view(provider, provider_entry(filled, provider), origins));
  }
  return view;
}

std::string masked_key(std::string_view key) {
  const auto characters = characters_of(key);
  const std::size_t n = characters.size();
  // An empty key is shown as the bullets alone.
  if (n == 0) return std::string(kBullets);
  // Six characters at each end of a long key, fewer for a short one, and
  // never more than a quarter of the key in all.
  const std::size_t k = std::min<std::size_t>(n > 12 ? 6 : std::max<std::size_t>(1, (n - 1) / 2), n / 8);
  // The visible ends are escaped so that a control character in a key cannot break the displayed
  // line.
  return escape_control_chars(joined(characters, 0, k)) + std::string(kBullets) +
         escape_control_chars(joined(characters, n - k, n));
}

std::string escape_control_chars(std::string_view text) {
  std::string escaped;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t c = 0;
    next_utf8_code_point(text, at, c);
    if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c < 32 || (c >= 127 && c <= 159)) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(c));
      escaped += code;
    } else {
      // Any other code point is copied as its original bytes.
      escaped.append(text.substr(start, at - start));
    }
  }
  return escaped;
}

Result<AiSettingsView> read_ai_settings_view(const AiSettingsStore& store) { return view_of(store, store.load()); }

Result<AiSettingsView> add_provider_key(AiSettingsStore& store, std::string_view provider_name,
                                              std::string_view api_key) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  auto key = validate_api_key(api_key);
  if (!key) return key.failure();
  // The checks above ran before the lock; this callback sees settings freshly loaded under it.
  return view_of(store, store.update([&](StoredAiSettings& settings) -> Result<Change> {
    auto& keys = provider_entry(settings, *provider).keys;
    // Adding a key that is already stored answers keep, so nothing is written and the current view
    // comes back without error.
    if (std::any_of(keys.begin(), keys.end(), [&](const StoredApiKey& stored) { return stored.value == *key; })) {
      return Change::keep;
    }
    // The cap is checked after the repeat test, so re-adding an existing key at the cap still
    // succeeds.
    if (keys.size() >= kMaxKeysPerProvider) return fail("Mỗi nhà cung cấp chỉ được lưu tối đa 50 khóa.");
    // Registered for redaction before the key is saved.
    remember_secret(*key);
    // A new key starts with a usage count of 0 and the id derived from its value.
    keys.push_back({api_key_id(*key), *key, 0});
    return Change::save;
  }));
}

Result<AiSettingsView> remove_provider_key(AiSettingsStore& store, std::string_view provider_name,
                                                 std::string_view key_id) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  return view_of(store, store.update([&](StoredAiSettings& settings) -> Result<Change> {
    const auto entry = settings.providers.find(*provider);
    // Unlike the other edits, a provider missing from the file is an error here instead of being
    // filled in with defaults.
    if (entry == settings.providers.end()) return fail("Không tìm thấy cấu hình nhà cung cấp.");
    auto& keys = entry->second.keys;
    // Every key with that id is removed; no match fails the change, so nothing is saved.
    const auto removed = std::erase_if(keys, [&](const StoredApiKey& key) { return key.id == key_id; });
    if (removed == 0) return fail("Không tìm thấy khóa cần xóa.");
    return Change::save;
  }));
}

Result<AiSettingsView> set_provider_model(AiSettingsStore& store, std::string_view provider_name,
                                                std::string_view model) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  auto models = normalize_model_list(model);
  if (!models) return models.failure();
  return view_of(store, store.update([&](StoredAiSettings& settings) -> Result<Change> {
    // Only the normalized names are stored, so repeats and surrounding white space in the input
    // never reach the file.
    provider_entry(settings, *provider).model = join_model_list(*models);
    return Change::save;
  }));
}

Result<AiSettingsView> set_default_provider(AiSettingsStore& store, std::string_view provider_name) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  return view_of(store, store.update([&](StoredAiSettings& settings) -> Result<Change> {
    // Any provider that parses is stored as given; the view maps a stored qwen to gemini.
    settings.default_provider = *provider;
    return Change::save;
  }));
}

Result<AiSettingsView> save_provider_configuration(AiSettingsStore& store, std::string_view provider_name,
                                                         const std::optional<std::vector<std::string>>& keys,
                                                         const std::vector<std::string>& models, bool enabled,
                                                         std::uint64_t sweep_delay_ms) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  if (sweep_delay_ms > kMaxSweepDelayMs) return fail("Thời gian chờ khi lỗi không được vượt quá 2000 mili giây.");
  // The names are joined and then normalized again, so a given name that holds a comma, semicolon
  // or line feed is split into several names.
  auto normalized = normalize_model_list(join_model_list(models));
  if (!normalized) return normalized.failure();
  return view_of(store, store.update([&](StoredAiSettings& settings) -> Result<Change> {
    StoredProviderSettings& entry = provider_entry(settings, *provider);
    if (keys) {
      // The cap counts the given keys before repeats are dropped: 51 entries with one repeat still
      // fail.
      if (keys->size() > kMaxKeysPerProvider) return fail("Mỗi nhà cung cấp chỉ được lưu tối đa 50 khóa.");
      std::vector<StoredApiKey> replaced;
      for (const auto& given : *keys) {
        auto key = validate_api_key(given);
        // One invalid key fails the whole change, so the stored keys stay as they were.
        if (!key) return key.failure();
        if (std::any_of(replaced.begin(), replaced.end(), [&](const StoredApiKey& k) { return k.value == *key; })) {
          continue;
        }
        StoredApiKey stored{api_key_id(*key), *key, 0};
        for (const auto& old : entry.keys) {
          // Because the id is a hash of the value, a key given again keeps its usage count, while
          // a new key starts at 0.
          if (old.id == stored.id) stored.usage_count = old.usage_count;
        }
        remember_secret(stored.value);
        replaced.push_back(std::move(stored));
      }
      // An empty list removes every stored key.
      entry.keys = std::move(replaced);
    }
    entry.model = join_model_list(*normalized);
    entry.enabled = enabled;
    entry.sweep_delay_ms = sweep_delay_ms;
    return Change::save;
  }));
}

Result<std::vector<std::string>> read_provider_secrets(const AiSettingsStore& store,
                                                             std::string_view provider_name) {
  auto provider = parse_ai_provider(provider_name);
  if (!provider) return provider.failure();
  auto settings = store.load();
  if (!settings) return settings.failure();
  std::vector<std::string> secrets;
  // This read takes no lock; a provider without an entry yields an empty list, not an error.
  if (const auto entry = settings->providers.find(*provider); entry != settings->providers.end()) {
    for (const auto& key : entry->second.keys) secrets.push_back(key.value);
  }
  return secrets;
}

}  // namespace clipmora

/*
 * Builds AI test fixtures: a set of folders under a temporary root, with an AiSettingsStore over
 * its data folder. The helpers write an OpenAI configuration through the store and read back a
 * key's usage counter, so tests see exactly what the store persists.
 */
#include "ai/support/ai_fixtures.h"

#include <gtest/gtest.h>

#include "ai/ai_settings_file.h"
#include "ai/key_protection.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {

// The directories are derived from the temporary root, so each fixture's data stays in its own
// folder.
AiTestFolders::AiTestFolders() : directories_(directories_under(root_.path())) {}

std::unique_ptr<AiSettingsStore> AiTestFolders::store(std::optional<std::string> environment_key,
                                                      AiProviderOrigins origins) const {
  // Keys are protected with user_key_protection over key_folder. The environment key and the
  // origins are passed through to the store.
  return std::make_unique<AiSettingsStore>(data(), user_key_protection(key_folder().string()),
                                           std::move(environment_key), std::move(origins));
}

void configure_openai(AiSettingsStore& store, const std::vector<std::string>& keys, const std::string& models,
                      std::uint64_t sweep_delay_ms) {
  auto updated = store.update([&](StoredAiSettings& settings) -> Result<AiSettingsStore::Change> {
    settings.default_provider = ProviderId::openai;
    auto& openai = settings.providers[ProviderId::openai];
    // The key list is replaced, not merged. Each key gets its api_key_id and a usage count of 0.
    openai.keys.clear();
    for (const auto& key : keys) openai.keys.push_back({api_key_id(key), key, 0});
    // models is stored as one string, and tests put several models in it separated by newlines.
    openai.model = models;
    openai.sweep_delay_ms = sweep_delay_ms;
    return AiSettingsStore::Change::save;
  });
  ASSERT_TRUE(updated) << updated.error();
}

std::uint64_t openai_key_usage(const AiSettingsStore& store, const std::string& key) {
  const auto settings = store.load();
  // A failed load and an unknown key both give 0, the same as an unused key.
  if (!settings) return 0;
  for (const auto& stored : settings->providers.at(ProviderId::openai).keys) {
    if (stored.value == key) return stored.usage_count;
  }
  return 0;
}

}  // namespace clipmora::testing

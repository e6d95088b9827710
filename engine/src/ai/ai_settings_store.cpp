/*
 * Holds the data folder, key protection, environment key and provider origins for the process, and
 * serializes every load-change-save of the AI settings file under one mutex. load reads the file
 * without the lock. update loads, applies the change and saves only when the change answers save.
 */
#include "ai/ai_settings_store.h"

#include "ai/ai_settings_file.h"
#include "platform/environment.h"

namespace clipmora {

AiSettingsStore::AiSettingsStore(std::filesystem::path data_dir, std::unique_ptr<const KeyProtection> protection,
                                 std::optional<std::string> environment_key, AiProviderOrigins origins)
    : data_dir_(std::move(data_dir)),
      protection_(std::move(protection)),
      environment_key_(std::move(environment_key)),
      origins_(std::move(origins)) {}

Result<StoredAiSettings> AiSettingsStore::load() const {
  auto path = ai_settings_path(data_dir_);
  if (!path) return path.failure();
  return load_ai_settings(*path, *protection_);
}

Result<StoredAiSettings> AiSettingsStore::update(
    const std::function<Result<Change>(StoredAiSettings&)>& change) {
  // The lock spans load, change and save, so two concurrent updates cannot both load the old file
  // and then overwrite each other.
  std::lock_guard lock(lock_);
  auto path = ai_settings_path(data_dir_);
  if (!path) return path.failure();
  auto settings = load_ai_settings(*path, *protection_);
  if (!settings) return settings.failure();
  auto changed = change(*settings);
  if (!changed) return changed.failure();
  if (*changed == Change::save) {
    if (auto saved = save_ai_settings(*path, *settings, *protection_); !saved) return saved.failure();
  }
  // The changed settings come back whether or not they were saved.
  return settings;
}

std::optional<std::string> ai_environment_key() { return environment_variable("CLIPMORA_AI_API_KEY"); }

}  // namespace clipmora

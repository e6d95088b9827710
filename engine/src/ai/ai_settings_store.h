#pragma once

// The engine's access to the user's AI configuration for the life of the
// process: the data folder's settings files, the key protection, the key of
// the environment variable CLIPMORA_AI_API_KEY, the providers' API origins of
// the deployment, and the one lock under which
// every load-change-save of `settings/ai-settings.json` and
// `settings/prompts.json` runs, so that concurrent requests never lose each
// other's changes.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ai/key_protection.h"
#include "core/result.h"
#include "formats/ai_settings_records.h"
#include "storage/deployment_settings.h"

namespace clipmora {

class AiSettingsStore {
 public:
  AiSettingsStore(std::filesystem::path data_dir, std::unique_ptr<const KeyProtection> protection,
                  std::optional<std::string> environment_key, AiProviderOrigins origins);

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const KeyProtection& protection() const { return *protection_; }
  // CLIPMORA_AI_API_KEY as the engine found it at start-up.
  const std::optional<std::string>& environment_key() const { return environment_key_; }
  const AiProviderOrigins& origins() const { return origins_; }

  // The settings as the file holds them now.
  Result<StoredAiSettings> load() const;

  // What a change answers: whether the settings must be saved.
  enum class Change { save, keep };
  // Loads the settings, lets `change` alter them and saves them when it asks
  // to, all under the settings lock; the settings after the change. Nothing
  // is saved when `change` fails.
  Result<StoredAiSettings> update(const std::function<Result<Change>(StoredAiSettings&)>& change);

  // The lock of every load-change-save of a settings file of this folder.
  std::mutex& settings_lock() const { return lock_; }

 private:
  const std::filesystem::path data_dir_;
  const std::unique_ptr<const KeyProtection> protection_;
  const std::optional<std::string> environment_key_;
  const AiProviderOrigins origins_;
  mutable std::mutex lock_;
};

// CLIPMORA_AI_API_KEY of the engine's environment, when set.
std::optional<std::string> ai_environment_key();

}  // namespace clipmora

#pragma once

// A data folder and a master-key folder of their own for the AI tests, and
// the settings store over them: no test touches the user's own key.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_settings_store.h"
#include "vocabulary/engine_directories.h"
#include "storage/deployment_settings.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {

class AiTestFolders {
 public:
  AiTestFolders();

  const EngineDirectories& directories() const { return directories_; }
  std::filesystem::path data() const { return directories_.data_dir; }
  std::filesystem::path key_folder() const { return root_ / "user-keys"; }
  std::filesystem::path settings_file() const { return data() / "settings" / "ai-settings.json"; }

  // A store over the data folder with the test's master-key folder.
  std::unique_ptr<AiSettingsStore> store(std::optional<std::string> environment_key = std::nullopt,
                                         AiProviderOrigins origins = {}) const;

 private:
  TempFolder root_;
  EngineDirectories directories_;
};

// Stores the OpenAI entry with these keys (usage 0), models (one a line) and
// pause, and makes OpenAI the default provider; a failure fails the test.
void configure_openai(AiSettingsStore& store, const std::vector<std::string>& keys, const std::string& models,
                      std::uint64_t sweep_delay_ms);

// How many successful calls the stored OpenAI key has made.
std::uint64_t openai_key_usage(const AiSettingsStore& store, const std::string& key);

}  // namespace clipmora::testing

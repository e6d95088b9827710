#include "ai/support/ai_fixtures.h"

#include "ai/key_protection.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {

AiTestFolders::AiTestFolders() : directories_(directories_under(root_.path())) {}

std::unique_ptr<AiSettingsStore> AiTestFolders::store(std::optional<std::string> environment_key,
                                                      AiProviderOrigins origins) const {
  return std::make_unique<AiSettingsStore>(data(), user_key_protection(key_folder().string()),
                                           std::move(environment_key), std::move(origins));
}

}  // namespace clipmora::testing

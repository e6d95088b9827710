// Concurrent changes of the AI settings and prompt files: the settings lock
// lets no change overwrite another, and concurrent first uses of the key
// protection agree on one master key.

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "ai/ai_settings_file.h"
#include "ai/ai_settings_methods.h"
#include "ai/key_model_pairs.h"
#include "ai/key_protection.h"
#include "ai/prompt_templates.h"
#include "support/ai_fixtures.h"

namespace clipmora::testing {
namespace {

// Seeds one "shared-key", then six threads each add four keys and bump the shared key's usage four
// times while a seventh thread stores three prompt templates; a write that overwrote another would
// show as a missing key, a short usage count or a missing prompt.
TEST(AiSettingsStoreConcurrency, ConcurrentChangesAreAllKept) {
  AiTestFolders folders;
  auto store = folders.store();
  ASSERT_TRUE(add_provider_key(*store, "openai", "shared-key"));
  constexpr int kThreads = 6;
  constexpr int kKeysEach = 4;
  {
    // Each jthread joins when this vector leaves the block, so every write is finished before the
    // settings are loaded below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < kKeysEach; ++k) {
          EXPECT_TRUE(add_provider_key(*store, "openai", "key-" + std::to_string(t) + "-" + std::to_string(k)));
          EXPECT_TRUE(increment_key_usage(*store, ProviderId::openai, api_key_id("shared-key")));
        }
      });
    }
    threads.emplace_back([&] {
      for (PromptKind kind : {PromptKind::correction, PromptKind::correction_script, PromptKind::plan}) {
        EXPECT_TRUE(store_prompt_template(*store, kind, "riêng"));
      }
    });
  }
  auto settings = store->load();
  ASSERT_TRUE(settings) << settings.error();
  const auto& keys = settings->providers.at(ProviderId::openai).keys;
  // 1 + 6 × 4 = 25: the seeded key plus every key the threads added.
  EXPECT_EQ(keys.size(), 1u + kThreads * kKeysEach);
  // The seeded key stays first, and its count is the sum of all 6 × 4 = 24 increments.
  EXPECT_EQ(keys.front().usage_count, static_cast<std::uint64_t>(kThreads * kKeysEach));
  EXPECT_EQ(read_saved_prompts(folders.data())->size(), 3u);
}

// Six protections built on one empty key folder race to create the master key; one reader built
// afterwards opens every blob only if all six used the same key.
TEST(AiSettingsStoreConcurrency, FirstProtectionsAgreeOnOneMasterKey) {
  AiTestFolders folders;
  constexpr int kThreads = 6;
  std::vector<std::string> blobs(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        auto blob = MasterKeyProtection(folders.key_folder()).protect("khóa");
        EXPECT_TRUE(blob);
        if (blob) blobs[t] = *blob;
      });
    }
  }
  const MasterKeyProtection reader(folders.key_folder());
  for (const auto& blob : blobs) {
    auto opened = reader.unprotect(blob);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, "khóa");
  }
}

}  // namespace
}  // namespace clipmora::testing

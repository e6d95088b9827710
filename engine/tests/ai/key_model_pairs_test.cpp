// Key and model pairs: resolution from the settings and the environment,
// the rotation order from the last success, and usage counts.

#include "ai/key_model_pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/ai_settings_file.h"
#include "ai/successful_pair_cache.h"
#include "support/ai_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks how stored AI settings and an environment key become an ordered list of key/model pairs
// for a provider. It also checks how SuccessfulPairCache reorders that list to start from the last
// pair that worked, and how pair_list_fingerprint tells one list from another. Finally it checks
// that usage counts rise only on keys held in the settings file. The fixture owns temporary
// folders and a settings store, and configure() applies a change to the defaults and saves it, so
// each test edits settings before resolving. Pairs are compared as "key·model" strings from
// names_of, in list order.
class KeyModelPairsTest : public ::testing::Test {
 protected:
  // Saves the settings after `change` has altered the defaults.
  void configure(const std::function<void(StoredAiSettings&)>& change) {
    // The callback edits the stored settings and asks for a save. ASSERT_TRUE here only leaves
    // configure, so a failed save does not stop the calling test.
    auto updated = store_->update([&](StoredAiSettings& settings) -> Result<AiSettingsStore::Change> {
      change(settings);
      return AiSettingsStore::Change::save;
    });
    ASSERT_TRUE(updated) << updated.error();
  }
  // The id comes from api_key_id(text), so a test can name the same key later with api_key_id of
  // its text.
  static StoredApiKey key(const std::string& text, std::uint64_t usage = 0) { return {api_key_id(text), text, usage}; }

  AiTestFolders folders_;
  // folders_ is declared first, so it exists before store_ is built from it.
  std::unique_ptr<AiSettingsStore> store_ = folders_.store();
};

// "key·model" of each pair, in order.
std::vector<std::string> names_of(const std::vector<KeyModelPair>& pairs) {
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.api_key + "·" + pair.model);
  return names;
}

TEST_F(KeyModelPairsTest, PairsAreKeyMajorWithTheCappedPause) {
  configure([](StoredAiSettings& settings) {
    auto& openai = settings.providers[ProviderId::openai];
    // The models are separated by newlines. Three models with two keys give six pairs, with every
    // model of K1 before any pair of K2.
    openai.model = "m1\nm2\nm3";
    openai.keys = {key("K1"), key("K2")};
    // The stored 5000 ms pause comes back as 2000 ms on each pair, so resolution caps it.
    openai.sweep_delay_ms = 5000;
  });
  auto pairs = resolve_provider_credentials(*store_, ProviderId::openai);
  ASSERT_TRUE(pairs) << pairs.error();
  EXPECT_THAT(names_of(*pairs), ElementsAre("K1·m1", "K1·m2", "K1·m3", "K2·m1", "K2·m2", "K2·m3"));
  for (const auto& pair : *pairs) {
    EXPECT_EQ(pair.provider, ProviderId::openai);
    EXPECT_EQ(pair.sweep_delay_ms, 2000u);
    EXPECT_EQ(pair.key_id, api_key_id(pair.api_key));
  }
  // key_number_of counts distinct keys from 1, so K2 is the second. An id that is not in the list
  // gets 1.
  EXPECT_EQ(key_number_of(*pairs, api_key_id("K2")), 2u);
  EXPECT_EQ(key_number_of(*pairs, "unknown"), 1u);
}

TEST_F(KeyModelPairsTest, TheEnvironmentKeyServesOnlyAProviderWithoutStoredKeys) {
  configure([](StoredAiSettings& settings) { settings.providers[ProviderId::openai].keys = {key("stored")}; });
  // This store sees " env-key " as the environment key. The key is kept with its spaces, both as
  // the key and in its id, and gemini's pause with it is 200 ms.
  const auto environment = folders_.store(" env-key ");
  auto gemini = resolve_provider_credentials(*environment, ProviderId::gemini);
  ASSERT_TRUE(gemini) << gemini.error();
  ASSERT_EQ(gemini->size(), 1u);
  EXPECT_EQ(gemini->front().api_key, " env-key ");
  EXPECT_EQ(gemini->front().key_id, api_key_id(" env-key "));
  EXPECT_EQ(gemini->front().sweep_delay_ms, 200u);
  // openai has a stored key, so the environment key is not used there, and the stored key is
  // paired with the default model gpt-4.1.
  EXPECT_THAT(names_of(*resolve_provider_credentials(*environment, ProviderId::openai)),
              ElementsAre("stored·gpt-4.1"));

  // Whitespace-only and absent environment keys both count as none, giving the error that names
  // Gemini.
  for (const std::optional<std::string>& unusable : {std::optional<std::string>(" \t"), std::optional<std::string>()}) {
    auto none = resolve_provider_credentials(*folders_.store(unusable), ProviderId::gemini);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Chưa cấu hình khóa Gemini.");
  }
  EXPECT_EQ(resolve_provider_credentials(*environment, ProviderId::gemini)->size(), 1u);
  // The environment key is never written to the settings file.
  EXPECT_THAT(file_text(folders_.settings_file()), Not(HasSubstr("env-key")));
}

TEST_F(KeyModelPairsTest, ResolutionRefusesWhatCannotBeCalled) {
  configure([](StoredAiSettings& settings) {
    settings.providers[ProviderId::openai].enabled = false;
    settings.providers[ProviderId::openai].keys = {key("key-K")};
    // An empty name between the commas makes the whole model list invalid.
    settings.providers[ProviderId::deepseek].model = "a,,b";
    settings.providers[ProviderId::deepseek].keys = {key("key-K")};
  });
  // A disabled provider is refused even though it holds a key.
  EXPECT_EQ(resolve_provider_credentials(*store_, ProviderId::openai).error(), "Nhà cung cấp ChatGPT đang tắt.");
  EXPECT_EQ(resolve_provider_credentials(*store_, ProviderId::deepseek).error(),
            "Tên mô hình trí tuệ nhân tạo không hợp lệ.");
  // qwen, which configure leaves untouched, is refused with the same message as a missing provider
  // configuration.
  EXPECT_EQ(resolve_provider_credentials(*store_, ProviderId::qwen).error(),
            "Không tìm thấy cấu hình nhà cung cấp mặc định.");
}

TEST_F(KeyModelPairsTest, TheDefaultProviderDecidesWhetherAiIsConfigured) {
  // The default settings count as unconfigured.
  EXPECT_FALSE(is_ai_configured(*store_));
  configure([](StoredAiSettings& settings) {
    settings.default_provider = ProviderId::qwen;
    settings.providers[ProviderId::gemini].keys = {key("key-G")};
  });
  // Although qwen is the default, the pairs returned are gemini's, the only provider here with a
  // key, paired with its default model.
  EXPECT_THAT(names_of(*default_provider_credentials(*store_)), ElementsAre("key-G·gemini-2.5-flash"));
  EXPECT_TRUE(is_ai_configured(*store_));

  // Disabling gemini leaves no usable provider.
  configure([](StoredAiSettings& settings) { settings.providers[ProviderId::gemini].enabled = false; });
  EXPECT_FALSE(is_ai_configured(*store_));
  configure([](StoredAiSettings& settings) {
    settings.default_provider = ProviderId::claude;
    settings.providers.erase(ProviderId::claude);
  });
  // With the default provider's entry erased, the lookup gives the missing-configuration error.
  EXPECT_EQ(default_provider_credentials(*store_).error(), "Không tìm thấy cấu hình nhà cung cấp mặc định.");
}

// Indices 0 to 5 are K1·m1, K1·m2, K2·m1, K2·m2, K3·m1 and K3·m2, all grok with no pause.
std::vector<KeyModelPair> three_keys_two_models() {
  std::vector<KeyModelPair> pairs;
  for (const char* k : {"K1", "K2", "K3"}) {
    for (const char* m : {"m1", "m2"}) pairs.push_back({ProviderId::grok, api_key_id(k), k, m, 0});
  }
  return pairs;
}

TEST(SuccessfulPairCacheTest, ARunStartsAtTheLastSuccessAndLeavesOutItsKeysEarlierModels) {
  const auto pairs = three_keys_two_models();
  // Remembering index 3 (K2·m2) starts there, runs through K3, wraps to K1 and drops K2·m1.
  // Remembering 4 (K3·m1) drops nothing, since m1 is K3's first model. Remembering 0 gives the
  // same order as no memory at all.
  const struct {
    int remembered;  // index of the remembered pair, -1 none
    std::vector<std::string> order;
  } cases[] = {
      {-1, {"K1·m1", "K1·m2", "K2·m1", "K2·m2", "K3·m1", "K3·m2"}},
      {0, {"K1·m1", "K1·m2", "K2·m1", "K2·m2", "K3·m1", "K3·m2"}},
      {1, {"K1·m2", "K2·m1", "K2·m2", "K3·m1", "K3·m2"}},
      {3, {"K2·m2", "K3·m1", "K3·m2", "K1·m1", "K1·m2"}},
      {4, {"K3·m1", "K3·m2", "K1·m1", "K1·m2", "K2·m1", "K2·m2"}},
  };
  for (const auto& c : cases) {
    // A new cache for each case keeps memories from carrying over.
    SuccessfulPairCache cache;
    if (c.remembered >= 0) cache.remember_successful_pair(pairs, pairs[c.remembered]);
    EXPECT_THAT(names_of(cache.order_pairs_from_last_success(pairs)), ElementsAreArray(c.order)) << c.remembered;
  }
}

TEST(SuccessfulPairCacheTest, AnotherPairListStartsFromItsFirstPair) {
  const auto pairs = three_keys_two_models();
  SuccessfulPairCache cache;
  cache.remember_successful_pair(pairs, pairs[3]);

  auto more_models = pairs;
  // One more pair changes the list's fingerprint, so the memory of pairs[3] no longer applies and
  // the order stays as given.
  more_models.push_back({ProviderId::grok, api_key_id("K3"), "K3", "m3", 0});
  EXPECT_EQ(cache.order_pairs_from_last_success(more_models), more_models);

  // Remembering within a reordered list stores that list's fingerprint,
  // which the resolved list does not match.
  const auto reordered = cache.order_pairs_from_last_success(pairs);
  // reordered[1] is K3·m1. This memory replaces the earlier one, which is why the plain list now
  // comes back unchanged.
  cache.remember_successful_pair(reordered, reordered[1]);
  EXPECT_EQ(cache.order_pairs_from_last_success(pairs), pairs);

  std::vector<KeyModelPair> other_provider = pairs;
  for (auto& pair : other_provider) pair.provider = ProviderId::openai;
  // The provider is part of the match, so the same keys under openai keep their order.
  EXPECT_EQ(cache.order_pairs_from_last_success(other_provider), other_provider);
  EXPECT_TRUE(cache.order_pairs_from_last_success({}).empty());
}

TEST(PairListFingerprint, CoversProviderKeysAndModelsButNotTheKeyOrPause) {
  const auto pairs = three_keys_two_models();
  const std::string fingerprint = pair_list_fingerprint(pairs);
  // The fingerprint has a fixed length of 64 characters.
  EXPECT_EQ(fingerprint.size(), 64u);
  auto other_secret = pairs;
  other_secret[0].api_key = "changed";
  other_secret[0].sweep_delay_ms = 900;
  // Changing the secret text and the pause leaves it equal, so the key id takes part but the key
  // text does not.
  EXPECT_EQ(pair_list_fingerprint(other_secret), fingerprint);
  auto swapped = pairs;
  std::swap(swapped[0], swapped[1]);
  // The order of the pairs changes the fingerprint.
  EXPECT_NE(pair_list_fingerprint(swapped), fingerprint);
  // The separators keep "a"+"bc" apart from "ab"+"c".
  const std::vector<KeyModelPair> split_one = {{ProviderId::grok, "a", "", "bc", 0}};
  const std::vector<KeyModelPair> split_two = {{ProviderId::grok, "ab", "", "c", 0}};
  EXPECT_NE(pair_list_fingerprint(split_one), pair_list_fingerprint(split_two));
}

TEST_F(KeyModelPairsTest, UsageIsCountedOnStoredKeysOnly) {
  configure([](StoredAiSettings& settings) {
    // key-B starts at the largest uint64 value.
    settings.providers[ProviderId::claude].keys = {key("key-A", 4), key("key-B", UINT64_MAX)};
  });
  ASSERT_TRUE(increment_key_usage(*store_, ProviderId::claude, api_key_id("key-A")));
  ASSERT_TRUE(increment_key_usage(*store_, ProviderId::claude, api_key_id("key-B")));
  const std::string before = file_text(folders_.settings_file());
  // An unknown id, and a key id under a provider that does not store it, both succeed without
  // saving anything.
  ASSERT_TRUE(increment_key_usage(*store_, ProviderId::claude, api_key_id("environment")));
  ASSERT_TRUE(increment_key_usage(*store_, ProviderId::qwen, api_key_id("key-A")));
  EXPECT_EQ(file_text(folders_.settings_file()), before) << "nothing saved for a key that is not stored";

  auto settings = store_->load();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->providers.at(ProviderId::claude).keys[0].usage_count, 5u);
  // key-A goes from 4 to 5, while key-B stays at its maximum instead of wrapping to 0.
  EXPECT_EQ(settings->providers.at(ProviderId::claude).keys[1].usage_count, UINT64_MAX);
}

}  // namespace
}  // namespace clipmora::testing

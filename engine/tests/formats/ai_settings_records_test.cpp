/*
 * Checks how the stored AI settings records are read from JSON and written back: the per-provider
 * settings, the API keys, and the whole settings file that maps provider names to settings. Each
 * ReadingCase gives a text and two expected outcomes, either reads or the exact refusal message.
 * In the first outcome a refusal ends with a line and column, and in the second with the member
 * path. A duplicated member is refused only in the first. Fixed cases pin refusals and defaults,
 * and then a seeded random run checks that written records read back.
 */
#include "formats/ai_settings_records.h"

#include <gtest/gtest.h>

#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(AiSettingsRecords, ProviderSettings) {
  // A record may be written as an object or as an array in member order. The array may stop after
  // model and keys, so ["a"] falls short. A fifth element is refused at column 19, where the 1
  // begins. Undeclared members such as temperature are refused, not skipped. enabled may not be
  // null and sweepDelayMs may not be negative.
  const ReadingCase cases[] = {
      {"{\"model\":\"a\\nb\",\"keys\":[]}", reads, reads},
      {"[\"a\",[]]", reads, reads},
      {"[\"a\",[],false,200]", reads, reads},
      {"[\"a\"]", "invalid length 1, expected struct StoredProviderSettings with 4 elements at line 1 column 5",
       "invalid length 1, expected struct StoredProviderSettings with 4 elements"},
      {"[\"a\",[],false,200,1]", "trailing characters at line 1 column 19",
       "invalid length 5, expected fewer elements in array"},
      {"{\"keys\":[],\"enabled\":true}", "missing field `model` at line 1 column 26", "missing field `model`"},
      {"{\"model\":\"a\",\"keys\":[],\"temperature\":1}",
       "unknown field `temperature`, expected one of `model`, `keys`, `enabled`, `sweepDelayMs` at line 1 column 36",
       "unknown field `temperature`, expected one of `model`, `keys`, `enabled`, `sweepDelayMs`"},
      {"{\"model\":\"a\",\"keys\":null}", "invalid type: null, expected a sequence at line 1 column 24",
       "invalid type: null, expected a sequence"},
      {"{\"model\":\"a\",\"keys\":[],\"enabled\":null}", "invalid type: null, expected a boolean at line 1 column 37",
       "invalid type: null, expected a boolean"},
      {"{\"model\":\"a\",\"keys\":[],\"sweepDelayMs\":-5}",
       "invalid value: integer `-5`, expected u64 at line 1 column 40", "invalid value: integer `-5`, expected u64"},
      {"{\"model\":\"a\",\"model\":\"b\",\"keys\":[]}", "duplicate field `model` at line 1 column 20", reads},
      {"5", "invalid type: integer `5`, expected struct StoredProviderSettings at line 1 column 1",
       "invalid type: integer `5`, expected struct StoredProviderSettings"},
  };
  // check_reading takes the whole case, so both expected outcomes are checked for each
  // StoredProviderSettings text.
  for (const auto& reading : cases) check_reading<StoredProviderSettings>(reading);

  const auto provider = read_json_text<StoredProviderSettings>("{\"model\":\"a\\nb\",\"keys\":[]}");
  ASSERT_TRUE(provider.ok());
  // Leaving out enabled and sweepDelayMs gives true and 0. The escaped \n in the model text
  // becomes a real newline in the record.
  EXPECT_EQ(*provider, (StoredProviderSettings{"a\nb", {}, true, 0}));
}

TEST(AiSettingsRecords, ApiKeys) {
  // An API key needs id and value, while usageCount may be left off, so the two-element array
  // reads. plain is refused like any undeclared name. usageCount takes only whole non-negative
  // numbers, so 1.0 is refused although its value is whole.
  const ReadingCase cases[] = {
      {"{\"id\":\"k1\",\"value\":\"dpapi-v1:AQID\"}", reads, reads},
      {"[\"k1\",\"dpapi-v1:AQID\"]", reads, reads},
      {"[\"k1\"]", "invalid length 1, expected struct StoredApiKey with 3 elements at line 1 column 6",
       "invalid length 1, expected struct StoredApiKey with 3 elements"},
      {"{\"id\":\"k1\"}", "missing field `value` at line 1 column 11", "missing field `value`"},
      {"{\"id\":\"k1\",\"value\":\"v\",\"plain\":\"sk\"}",
       "unknown field `plain`, expected one of `id`, `value`, `usageCount` at line 1 column 30",
       "unknown field `plain`, expected one of `id`, `value`, `usageCount`"},
      {"{\"id\":\"k1\",\"value\":null}", "invalid type: null, expected a string at line 1 column 23",
       "invalid type: null, expected a string"},
      {"{\"id\":\"k1\",\"value\":\"v\",\"usageCount\":1.0}",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 39",
       "invalid type: floating point `1.0`, expected u64"},
  };
  for (const auto& reading : cases) check_reading<StoredApiKey>(reading);

  // The value stays in its stored form; opening it is not the reader's work.
  EXPECT_EQ(*read_json_text<StoredApiKey>("{\"id\":\"k1\",\"value\":\"dpapi-v1:AQID\"}"),
            (StoredApiKey{"k1", "dpapi-v1:AQID", 0}));
}

TEST(AiSettingsRecords, WholeFile) {
  // The file holds schemaVersion, defaultProvider and providers. Provider names must be one of six
  // lowercase variants, so both mistral and Gemini are refused. The array form nests a provider in
  // its own short array form. defaultProvider is also accepted as a one-member object whose key is
  // the variant and whose value is null. schemaVersion is a u32, so 4294967296, one past
  // 4294967295, is refused.
  const ReadingCase cases[] = {
      {R"({"schemaVersion":1,"defaultProvider":"qwen","providers":{}})", reads, reads},
      {R"([1,"gemini",{"grok":["m",[]]}])", reads, reads},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{"mistral":{"model":"m","keys":[]}}})",
       "unknown variant `mistral`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at line 1 "
       "column 68",
       "unknown variant `mistral`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at "
       "`providers[\"mistral\"]`"},
      {R"({"schemaVersion":1,"defaultProvider":"Gemini","providers":{}})",
       "unknown variant `Gemini`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at line 1 "
       "column 45",
       "unknown variant `Gemini`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen`"},
      {R"({"schemaVersion":1,"defaultProvider":{"gemini":null},"providers":{}})", reads, reads},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":null})",
       "invalid type: null, expected a map at line 1 column 62", "invalid type: null, expected a map"},
      {R"({"schemaVersion":1,"defaultProvider":"gemini"})", "missing field `providers` at line 1 column 46",
       "missing field `providers`"},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{},"theme":"dark"})",
       "unknown field `theme`, expected one of `schemaVersion`, `defaultProvider`, `providers` at line 1 column 68",
       "unknown field `theme`, expected one of `schemaVersion`, `defaultProvider`, `providers`"},
      // A nested refusal comes unchanged, at its own position, or with the path to it.
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{"openai":{"model":"m","keys":[{"id":"a"}]}}})",
       "missing field `value` at line 1 column 99", "missing field `value` at `providers[\"openai\"].keys[0]`"},
      {R"({"schemaVersion":4294967296,"defaultProvider":"gemini","providers":{}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27",
       "invalid value: integer `4294967296`, expected u32"},
  };
  // Each case is checked in both outcomes against StoredAiSettings, including the nested refusal
  // whose second outcome names providers["openai"].keys[0].
  for (const auto& reading : cases) check_reading<StoredAiSettings>(reading);

  // A provider named twice keeps its later entry.
  const auto settings = read_json_text<StoredAiSettings>(
      R"({"schemaVersion":1,"defaultProvider":"openai","providers":{"openai":{"model":"a","keys":[]},)"
      R"("openai":{"model":"b","keys":[],"enabled":false}}})");
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->default_provider, ProviderId::openai);
  ASSERT_EQ(settings->providers.size(), 1u);
  // Nothing of the first openai entry survives: model and enabled both come from the second, and
  // sweepDelayMs falls back to 0.
  EXPECT_EQ(settings->providers.at(ProviderId::openai), (StoredProviderSettings{"b", {}, false, 0}));
}

// A fixed record with two providers, listed claude first. It has a model holding a newline and one
// key with a usage count, and it is used both for the exact file text and for the round trip.
StoredAiSettings sample_settings() {
  return StoredAiSettings{
      1,
      ProviderId::gemini,
      {
          {ProviderId::claude, {"claude-sonnet-4-5", {}, false, 0}},
          {ProviderId::gemini,
           {"gemini-2.5-flash\ngemini-2.5-pro", {{"0123456789abcdef01234567", "dpapi-v1:AQID", 4}}, true, 200}},
      },
  };
}

TEST(AiSettingsRecords, FileTextHasProvidersInProviderOrder) {
  // Providers come out in variant order, gemini before claude, whatever order they were given in.
  // Members follow declaration order with two-space indent, the newline is written back as \n, and
  // an empty keys list is written as [].
  EXPECT_EQ(write_pretty_json(sample_settings()), R"({
  "schemaVersion": 1,
  "defaultProvider": "gemini",
  "providers": {
    "gemini": {
      "model": "gemini-2.5-flash\ngemini-2.5-pro",
      "keys": [
        {
          "id": "0123456789abcdef01234567",
          "value": "dpapi-v1:AQID",
          "usageCount": 4
        }
      ],
      "enabled": true,
      "sweepDelayMs": 200
    },
    "claude": {
      "model": "claude-sonnet-4-5",
      "keys": [],
      "enabled": false,
      "sweepDelayMs": 0
    }
  }
})");
}

TEST(AiSettingsRecords, WrittenSettingsReadBack) {
  expect_round_trip(sample_settings());
  // The fixed seed repeats the same records on each run. Each record draws zero to three providers
  // with zero to two keys each. The provider id comes from below(6) cast to ProviderId, and
  // insert_or_assign replaces a provider drawn twice, so the map can hold fewer entries than were
  // drawn.
  RandomMembers random(6101);
  for (int i = 0; i < generated_records; ++i) {
    StoredAiSettings settings{random.u32(), static_cast<ProviderId>(random.below(6)), {}};
    for (auto providers = random.below(4); providers > 0; --providers) {
      StoredProviderSettings provider{random.text(), {}, random.flag(), random.u64()};
      for (auto keys = random.below(3); keys > 0; --keys) {
        provider.keys.push_back(StoredApiKey{random.text(), random.text(), random.u64()});
      }
      settings.providers.insert_or_assign(static_cast<ProviderId>(random.below(6)), std::move(provider));
    }
    expect_round_trip(settings);
  }
}

}  // namespace
}  // namespace clipmora::testing_records

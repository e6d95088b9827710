/*
 * Checks that provider ids convert to and from their exact names in both directions. Prompt kinds
 * are read from JSON values and written back as strings. Every refusal message lists the accepted
 * variants.
 */
#include <gtest/gtest.h>

#include "formats/prompt_kind.h"
#include "formats/provider_id.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

// The names appear in the same order as the enum values, starting with gemini.
constexpr std::string_view unknown_provider_list = "one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen`";

TEST(AiEnumerationRecords, ProviderNamesMatchExactly) {
  const ProviderId all[] = {ProviderId::gemini, ProviderId::openai, ProviderId::deepseek,
                            ProviderId::grok,   ProviderId::claude, ProviderId::qwen};
  const std::string_view names[] = {"gemini", "openai", "deepseek", "grok", "claude", "qwen"};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(provider_id_name(all[i]), names[i]);
    const auto provider = provider_id_from_name(names[i]);
    ASSERT_TRUE(provider.ok());
    EXPECT_EQ(*provider, all[i]);
    // Each enum value equals its position in this list, so reordering the enum would fail here.
    EXPECT_EQ(static_cast<int>(all[i]), static_cast<int>(i));
  }
  // No trimming and no change of case.
  for (const std::string_view name : {"Gemini", " gemini", "gemini ", "OPENAI", "", "mistral"}) {
    const auto provider = provider_id_from_name(name);
    ASSERT_FALSE(provider.ok()) << name;
    // Every refusal quotes the name exactly as given, even when it is empty.
    EXPECT_EQ(provider.error(),
              "unknown variant `" + std::string(name) + "`, expected " + std::string(unknown_provider_list));
  }
}

TEST(AiEnumerationRecords, PromptKindsFromValues) {
  struct Case {
    std::string_view value;
    std::optional<PromptKind> kind;
    std::string_view refusal;
  };
  // A kind reads from a string or from a map with exactly one key whose value is null.
  // "correction_script", with an underscore, is refused, and a non-null value in the map or an
  // empty or two-key map is refused too.
  const Case cases[] = {
      {R"("correction")", PromptKind::correction, ""},
      {R"("correction-script")", PromptKind::correction_script, ""},
      {R"("plan")", PromptKind::plan, ""},
      {R"({"plan":null})", PromptKind::plan, ""},
      {R"("Plan")", std::nullopt, "unknown variant `Plan`, expected one of `correction`, `correction-script`, `plan`"},
      {R"("correction_script")", std::nullopt,
       "unknown variant `correction_script`, expected one of `correction`, `correction-script`, `plan`"},
      {R"({"plan":"x"})", std::nullopt, "invalid type: string \"x\", expected unit"},
      {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"({"plan":null,"correction":null})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"(2)", std::nullopt, "invalid type: integer `2`, expected string or map"},
      {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto kind = read_json_value<PromptKind>(JsonValue::parse(c.value));
    if (c.kind) {
      ASSERT_TRUE(kind.ok()) << kind.error();
      EXPECT_EQ(*kind, *c.kind);
    } else {
      ASSERT_FALSE(kind.ok());
      EXPECT_EQ(kind.error(), c.refusal);
    }
  }
  // Writing produces the hyphenated string form.
  EXPECT_EQ(to_json_value(PromptKind::correction_script), "correction-script");
}

}  // namespace
}  // namespace clipmora::testing_records

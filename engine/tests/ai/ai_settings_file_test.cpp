// The AI settings file: defaults, round trip with protected keys, the
// refusals of a broken file, and the key, provider and model-list rules.

#include "ai/ai_settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ai/key_protection.h"
#include "ai/providers.h"
#include "core/base64.h"
#include "support/ai_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

class AiSettingsFileTest : public ::testing::Test {
 protected:
  void write_file(const std::string& text) {
    std::filesystem::create_directories(folders_.settings_file().parent_path());
    std::ofstream(folders_.settings_file()) << text;
  }
  Result<StoredAiSettings> load() { return load_ai_settings(folders_.settings_file(), protection_); }

  // One provider entry holding `value` as its stored key.
  std::string file_with_key_value(const std::string& value) {
    return R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{"openai":)"
           R"({"model":"gpt-4.1","keys":[{"id":"abc","value":")" +
           value + R"("}]}}})";
  }

  AiTestFolders folders_;
  MasterKeyProtection protection_{folders_.key_folder()};
};

TEST_F(AiSettingsFileTest, WithoutAFileTheDefaultsHoldAndNothingIsWritten) {
  auto path = ai_settings_path(folders_.data());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, folders_.settings_file());
  EXPECT_TRUE(std::filesystem::is_directory(folders_.data() / "settings"));

  auto settings = load();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->schema_version, 1u);
  EXPECT_EQ(settings->default_provider, ProviderId::gemini);
  ASSERT_EQ(settings->providers.size(), 5u);
  EXPECT_FALSE(settings->providers.contains(ProviderId::qwen));
  const std::map<ProviderId, std::string> models = {{ProviderId::gemini, "gemini-2.5-flash"},
                                                    {ProviderId::openai, "gpt-4.1"},
                                                    {ProviderId::deepseek, "deepseek-chat"},
                                                    {ProviderId::grok, "grok-4.1-fast"},
                                                    {ProviderId::claude, "claude-sonnet-4-5"}};
  for (const auto& [provider, entry] : settings->providers) {
    EXPECT_EQ(entry.model, models.at(provider));
    EXPECT_TRUE(entry.keys.empty());
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.sweep_delay_ms, 200u);
  }
  EXPECT_FALSE(std::filesystem::exists(folders_.settings_file()));
  EXPECT_FALSE(std::filesystem::exists(folders_.key_folder()));
}

TEST_F(AiSettingsFileTest, SavedKeysComeBackButTheFileNeverHoldsThem) {
  const std::string key = "  sk-ant-api03-KhóaThật_0123456789  ";
  StoredAiSettings settings = default_ai_settings();
  settings.default_provider = ProviderId::claude;
  settings.providers[ProviderId::claude].keys.push_back({api_key_id(key), key, 7});
  settings.providers[ProviderId::qwen] = {"qwen-plus\nqwen-max", {}, false, 0};
  ASSERT_TRUE(save_ai_settings(folders_.settings_file(), settings, protection_));

  const std::string first_text = file_text(folders_.settings_file());
  EXPECT_THAT(first_text, Not(HasSubstr("KhóaThật")));
  EXPECT_THAT(first_text, Not(HasSubstr("0123456789")));
  EXPECT_THAT(first_text, HasSubstr(R"("value": "dpapi-v1:)"));
  EXPECT_THAT(first_text, StartsWith("{\n  \"schemaVersion\": 1,\n  \"defaultProvider\": \"claude\",\n"));
  EXPECT_NE(first_text.back(), '\n');
  EXPECT_EQ(std::filesystem::status(folders_.settings_file()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(folder_entries(folders_.data() / "settings"), std::vector<std::string>{"ai-settings.json"});

  auto loaded = load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, settings);

  // A second save of the same settings protects the key afresh.
  ASSERT_TRUE(save_ai_settings(folders_.settings_file(), *loaded, protection_));
  const std::string second_text = file_text(folders_.settings_file());
  const std::regex value(R"("value": "(dpapi-v1:[^"]+)\")");
  std::smatch first_value;
  std::smatch second_value;
  ASSERT_TRUE(std::regex_search(first_text, first_value, value));
  ASSERT_TRUE(std::regex_search(second_text, second_value, value));
  EXPECT_NE(first_value[1].str(), second_value[1].str());
  EXPECT_THAT(second_text, HasSubstr("\"id\": \"" + api_key_id(key) + "\""));
}

TEST_F(AiSettingsFileTest, AnEntryWithoutItsOptionalMembersReadsWithTheirDefaults) {
  write_file(R"({"schemaVersion":1,"defaultProvider":"qwen","providers":{"grok":["grok-4",[]]}})");
  auto settings = load();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->default_provider, ProviderId::qwen);
  const auto& grok = settings->providers.at(ProviderId::grok);
  EXPECT_TRUE(grok.enabled);
  EXPECT_EQ(grok.sweep_delay_ms, 0u) << "absent means 0, not the 200 of the defaults";
}

TEST_F(AiSettingsFileTest, ABrokenFileFailsWithItsCause) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"schemaVersion":2,"defaultProvider":"gemini","providers":{}})",
       "Phiên bản cấu hình trí tuệ nhân tạo không được hỗ trợ."},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{},"theme":"dark"})",
       "Cấu hình trí tuệ nhân tạo bị lỗi: unknown field `theme`"},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{"gemini":{"model":"m","keys":[],"x":1}}})",
       "Cấu hình trí tuệ nhân tạo bị lỗi: unknown field `x`, expected one of `model`, `keys`, `enabled`, "
       "`sweepDelayMs`"},
      {R"({"schemaVersion":1,"defaultProvider":"gemini","providers":{"mistral":{"model":"m","keys":[]}}})",
       "Cấu hình trí tuệ nhân tạo bị lỗi: unknown variant `mistral`"},
      {file_with_key_value("AIzaSyPlainKeyTypedByHand"),
       "Cấu hình trí tuệ nhân tạo bị lỗi: Cấu hình khóa cũ chưa được Windows bảo vệ; hãy nhập lại khóa. at line 1 "
       "column "},
      {file_with_key_value("dpapi-v1:abc"),
       "Cấu hình trí tuệ nhân tạo bị lỗi: Dữ liệu khóa được bảo vệ không hợp lệ. at line 1 column "},
      {"{", "Cấu hình trí tuệ nhân tạo bị lỗi: EOF while parsing"},
  };
  for (const auto& c : cases) {
    write_file(c.text);
    auto settings = load();
    ASSERT_FALSE(settings) << c.text;
    EXPECT_THAT(settings.error(), StartsWith(c.message)) << c.text;
  }
}

TEST_F(AiSettingsFileTest, AKeyProtectedElsewhereOrChangedFailsTheWholeFile) {
  const std::string foreign = encode_base64(*MasterKeyProtection(folders_.data() / "other").protect("k"));
  write_file(file_with_key_value("dpapi-v1:" + foreign));
  auto settings = load();
  ASSERT_FALSE(settings);
  EXPECT_THAT(settings.error(),
              MatchesRegex("Cấu hình trí tuệ nhân tạo bị lỗi: Windows không mở được khóa đã bảo vệ: .+ at line 1 "
                           "column [0-9]+"));

  auto mine = protection_.protect("k");
  ASSERT_TRUE(mine);
  std::string changed = *mine;
  changed.back() ^= 0x20;
  write_file(file_with_key_value("dpapi-v1:" + encode_base64(changed)));
  auto tampered = load();
  ASSERT_FALSE(tampered);
  EXPECT_THAT(tampered.error(), HasSubstr("Windows không mở được khóa đã bảo vệ: "));

  auto not_text = protection_.protect("\xFF\xFE");
  ASSERT_TRUE(not_text);
  write_file(file_with_key_value("dpapi-v1:" + encode_base64(*not_text)));
  auto binary = load();
  ASSERT_FALSE(binary);
  EXPECT_THAT(binary.error(), HasSubstr("Khóa sau khi mở không phải UTF-8 hợp lệ."));
}

TEST_F(AiSettingsFileTest, ASaveWithoutAUsableMasterKeyWritesNothing) {
  StoredAiSettings settings = default_ai_settings();
  settings.providers[ProviderId::gemini].keys.push_back({api_key_id("AIza-k"), "AIza-k", 0});
  const MasterKeyProtection nowhere(std::nullopt);
  auto saved = save_ai_settings(folders_.settings_file(), settings, nowhere);
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), StartsWith("Không mã hóa được cấu hình: Windows không bảo vệ được khóa: "));
  EXPECT_FALSE(std::filesystem::exists(folders_.settings_file()));
}

TEST_F(AiSettingsFileTest, ASaveIntoAPlaceThatIsNoFolderFails) {
  std::ofstream(folders_.data().parent_path() / "blocker") << "x";
  auto saved = save_ai_settings(folders_.data().parent_path() / "blocker" / "ai-settings.json",
                                default_ai_settings(), protection_);
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), StartsWith("Không tạo được thư mục cấu hình: "));
  EXPECT_EQ(save_ai_settings("ai-settings.json", default_ai_settings(), protection_).error(),
            "Cấu hình không có thư mục cha.");
}

TEST(AiProviderNames, AreTrimmedAndReadInAnyLetterCase) {
  EXPECT_EQ(*parse_ai_provider("  OpenAI \t"), ProviderId::openai);
  EXPECT_EQ(*parse_ai_provider("QWEN"), ProviderId::qwen);
  EXPECT_EQ(*parse_ai_provider("claude"), ProviderId::claude);
  for (const char* wrong : {"open ai", "", "mistral", "gemini-pro"}) {
    auto provider = parse_ai_provider(wrong);
    ASSERT_FALSE(provider) << wrong;
    EXPECT_EQ(provider.error(), "Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.");
  }
}

TEST(AiModelLists, AreSplitTrimmedAndDeduplicated) {
  EXPECT_THAT(*normalize_model_list("a, b;c\r\nd\n"), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(*normalize_model_list("a\na\nb"), ElementsAre("a", "b"));
  EXPECT_THAT(*normalize_model_list(std::string(160, 'm')), ElementsAre(std::string(160, 'm')));

  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "m" + std::to_string(i) + ",";
  EXPECT_EQ(normalize_model_list(twenty + "m0")->size(), 20u);

  const struct {
    std::string text;
    std::string message;
  } refused[] = {
      {"a,,b", "Tên mô hình trí tuệ nhân tạo không hợp lệ."},
      {"a\n\nb", "Tên mô hình trí tuệ nhân tạo không hợp lệ."},
      {std::string(161, 'm'), "Tên mô hình trí tuệ nhân tạo không hợp lệ."},
      {"gpt\t4", "Tên mô hình trí tuệ nhân tạo không hợp lệ."},
      {"gpt\xC2\x85x", "Tên mô hình trí tuệ nhân tạo không hợp lệ."},
      {"", "Cần cấu hình ít nhất một mô hình trí tuệ nhân tạo."},
      {twenty + "m20", "Mỗi nhà cung cấp chỉ được cấu hình tối đa 20 mô hình."},
  };
  for (const auto& c : refused) {
    auto models = normalize_model_list(c.text);
    ASSERT_FALSE(models) << c.text;
    EXPECT_EQ(models.error(), c.message) << c.text;
  }
}

TEST(AiApiKeys, KeepTheirSpacesAndAreMeasuredInBytes) {
  EXPECT_EQ(*validate_api_key(" k "), " k ");
  EXPECT_EQ(validate_api_key(std::string(8192, 'k'))->size(), 8192u);
  EXPECT_EQ(validate_api_key(std::string(8191, 'k') + " ").value().size(), 8192u);
  EXPECT_EQ(validate_api_key(std::string(8192, 'k') + " ").error(),
            "Khóa giao diện lập trình ứng dụng không được vượt quá 8192 ký tự.");
  for (const char* blank : {"", "   ", "\t\n"}) {
    EXPECT_EQ(validate_api_key(blank).error(), "Khóa giao diện lập trình ứng dụng không được hoàn toàn rỗng.");
  }
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223...
  EXPECT_EQ(api_key_id("abc"), "ba7816bf8f01cfea414140de");
  EXPECT_NE(api_key_id("abc "), api_key_id("abc"));
}

}  // namespace
}  // namespace clipmora::testing

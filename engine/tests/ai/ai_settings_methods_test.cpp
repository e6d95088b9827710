// The work of the AI settings screen: the masked view and every change.

#include "ai/ai_settings_methods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ai/ai_settings_file.h"
#include "support/ai_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class AiSettingsMethodsTest : public ::testing::Test {
 protected:
  const ProviderSettingsView& provider(const AiSettingsView& view, const std::string& id) {
    for (const auto& entry : view.providers) {
      if (entry.id == id) return entry;
    }
    throw std::runtime_error("no provider " + id);
  }
  StoredAiSettings stored() {
    auto settings = store_->load();
    EXPECT_TRUE(settings) << settings.error();
    return settings ? *settings : StoredAiSettings{};
  }
  std::filesystem::file_time_type written_at() { return std::filesystem::last_write_time(folders_.settings_file()); }

  AiTestFolders folders_;
  std::unique_ptr<AiSettingsStore> store_ = folders_.store();
};

TEST_F(AiSettingsMethodsTest, WithoutAFileTheViewShowsTheFiveDefaultProviders) {
  auto view = read_ai_settings_view(*store_);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->default_provider, "gemini");
  const struct {
    const char* id;
    const char* label;
    const char* model;
    const char* endpoint;
  } expected[] = {
      {"gemini", "Gemini", "gemini-2.5-flash", "https://generativelanguage.googleapis.com"},
      {"openai", "ChatGPT", "gpt-4.1", "https://api.openai.com/v1"},
      {"deepseek", "DeepSeek", "deepseek-chat", "https://api.deepseek.com"},
      {"grok", "Grok", "grok-4.1-fast", "https://api.x.ai/v1"},
      {"claude", "Claude", "claude-sonnet-4-5", "https://api.anthropic.com/v1"},
  };
  ASSERT_EQ(view->providers.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& entry = view->providers[i];
    EXPECT_EQ(entry.id, expected[i].id);
    EXPECT_EQ(entry.label, expected[i].label);
    EXPECT_EQ(entry.model, expected[i].model);
    EXPECT_THAT(entry.models, ElementsAre(expected[i].model));
    EXPECT_EQ(entry.endpoint, expected[i].endpoint);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.sweep_delay_ms, 200u);
    EXPECT_TRUE(entry.keys.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folders_.settings_file()));
}

TEST(MaskedKeys, ShowAtMostAQuarterOfTheKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "••••••••"},
      {"abc", "••••••••"},
      {"abcdefgh", "a••••••••h"},
      {"abcdefghijklmnopqrst", "ab••••••••st"},
      {"AIzaSyA1234567890abcdefghijklmnopqrstuv", "AIza••••••••stuv"},
      {"sk-proj-" + std::string(40, 'x') + "END123", "sk-pro••••••••END123"},
      {"ắăằẳẵặâấầẩẫậ1234", "ắă••••••••34"},
      {"\nbcdefghijklmnop\t", "\\nb••••••••p\\t"},
      {"\x01" "bcdefghijklmnop\x7f", "\\u{1}b••••••••p\\u{7F}"},
  };
  for (const auto& [key, masked] : cases) EXPECT_EQ(masked_key(key), masked) << key;
}

TEST(ControlCharacters, AreEscapedVisibly) {
  EXPECT_EQ(escape_control_chars("a\tb\nc\rd\x1b" "e\xC2\x9F" "f"), "a\\tb\\nc\\rd\\u{1B}e\\u{9F}f");
  EXPECT_EQ(escape_control_chars("Khóa"), "Khóa");
}

TEST_F(AiSettingsMethodsTest, AKeyIsAddedOnceAndStoredProtected) {
  const std::string key = "AIzaSyTestKey-0123456789abcdef";
  auto view = add_provider_key(*store_, " Gemini ", key);
  ASSERT_TRUE(view) << view.error();
  const auto& gemini = provider(*view, "gemini");
  ASSERT_EQ(gemini.keys.size(), 1u);
  EXPECT_EQ(gemini.keys[0].id, api_key_id(key));
  EXPECT_EQ(gemini.keys[0].usage_count, 0u);
  EXPECT_FALSE(gemini.keys[0].is_rate_limited);
  EXPECT_THAT(gemini.keys[0].masked, Not(HasSubstr("TestKey")));
  EXPECT_THAT(file_text(folders_.settings_file()), Not(HasSubstr(key)));

  const auto first_write = written_at();
  const std::string first_text = file_text(folders_.settings_file());
  auto again = add_provider_key(*store_, "gemini", key);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(provider(*again, "gemini").keys.size(), 1u);
  EXPECT_EQ(file_text(folders_.settings_file()), first_text) << "adding a key twice does not rewrite the file";
  EXPECT_EQ(written_at(), first_write);

  EXPECT_EQ(add_provider_key(*store_, "gemini", "   ").error(),
            "Khóa giao diện lập trình ứng dụng không được hoàn toàn rỗng.");
  EXPECT_EQ(add_provider_key(*store_, "bard", key).error(), "Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.");
}

TEST_F(AiSettingsMethodsTest, TheFiftyFirstKeyIsRefused) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(add_provider_key(*store_, "deepseek", "key-" + std::to_string(i)));
  auto refused = add_provider_key(*store_, "deepseek", "key-50");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Mỗi nhà cung cấp chỉ được lưu tối đa 50 khóa.");
  EXPECT_EQ(stored().providers.at(ProviderId::deepseek).keys.size(), 50u);
}

TEST_F(AiSettingsMethodsTest, QwenIsStoredButNeverListed) {
  auto view = add_provider_key(*store_, "qwen", "qwen-key");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->providers.size(), 5u);
  const auto qwen = stored().providers.at(ProviderId::qwen);
  EXPECT_EQ(qwen.model, "qwen-plus");
  EXPECT_EQ(qwen.sweep_delay_ms, 200u);
  EXPECT_EQ(qwen.keys.size(), 1u);

  auto as_default = set_default_provider(*store_, "QWEN");
  ASSERT_TRUE(as_default) << as_default.error();
  EXPECT_EQ(as_default->default_provider, "gemini");
  EXPECT_EQ(stored().default_provider, ProviderId::qwen);
}

TEST_F(AiSettingsMethodsTest, RemovingNeedsTheProviderEntryAndTheKey) {
  EXPECT_EQ(remove_provider_key(*store_, "qwen", "abc").error(), "Không tìm thấy cấu hình nhà cung cấp.");
  EXPECT_EQ(remove_provider_key(*store_, "openai", "abc").error(), "Không tìm thấy khóa cần xóa.");
  EXPECT_FALSE(std::filesystem::exists(folders_.settings_file()));

  ASSERT_TRUE(add_provider_key(*store_, "openai", "sk-one"));
  ASSERT_TRUE(add_provider_key(*store_, "openai", "sk-two"));
  auto view = remove_provider_key(*store_, "openai", api_key_id("sk-one"));
  ASSERT_TRUE(view) << view.error();
  ASSERT_EQ(provider(*view, "openai").keys.size(), 1u);
  EXPECT_EQ(provider(*view, "openai").keys[0].id, api_key_id("sk-two"));
}

TEST_F(AiSettingsMethodsTest, ModelsAreNormalisedBeforeTheFileIsRead) {
  auto view = set_provider_model(*store_, "grok", "grok-4, grok-3;grok-4");
  ASSERT_TRUE(view) << view.error();
  EXPECT_THAT(provider(*view, "grok").models, ElementsAre("grok-4", "grok-3"));
  EXPECT_EQ(stored().providers.at(ProviderId::grok).model, "grok-4\ngrok-3");

  std::ofstream(folders_.settings_file()) << "broken";
  EXPECT_EQ(set_provider_model(*store_, "grok", "a,,b").error(), "Tên mô hình trí tuệ nhân tạo không hợp lệ.");
  EXPECT_EQ(save_provider_configuration(*store_, "grok", std::nullopt, {"m"}, true, 2001).error(),
            "Thời gian chờ khi lỗi không được vượt quá 2000 mili giây.");
}

TEST_F(AiSettingsMethodsTest, AHandEditedModelTextShowsTheDefaultModelButStaysInTheFile) {
  ASSERT_TRUE(add_provider_key(*store_, "claude", "key-k"));
  auto settings = stored();
  settings.providers[ProviderId::claude].model = "claude\tbad";
  ASSERT_TRUE(save_ai_settings(folders_.settings_file(), settings, store_->protection()));
  auto view = read_ai_settings_view(*store_);
  ASSERT_TRUE(view) << view.error();
  EXPECT_THAT(provider(*view, "claude").models, ElementsAre("claude-sonnet-4-5"));
  EXPECT_EQ(provider(*view, "claude").model, "claude-sonnet-4-5");
  EXPECT_EQ(stored().providers.at(ProviderId::claude).model, "claude\tbad");
}

TEST_F(AiSettingsMethodsTest, AWholeConfigurationKeepsUsageCountsByKey) {
  ASSERT_TRUE(add_provider_key(*store_, "openai", "sk-a"));
  ASSERT_TRUE(add_provider_key(*store_, "openai", "sk-b"));
  auto settings = stored();
  settings.providers[ProviderId::openai].keys[0].usage_count = 3;
  settings.providers[ProviderId::openai].keys[1].usage_count = 9;
  ASSERT_TRUE(save_ai_settings(folders_.settings_file(), settings, store_->protection()));

  auto view = save_provider_configuration(*store_, "openai", std::vector<std::string>{"sk-b", "sk-c", "sk-b", "sk-a"},
                                          {"gpt-4.1, gpt-4o", "o3"}, false, 2000);
  ASSERT_TRUE(view) << view.error();
  const auto& openai = provider(*view, "openai");
  ASSERT_EQ(openai.keys.size(), 3u);
  EXPECT_EQ(openai.keys[0].id, api_key_id("sk-b"));
  EXPECT_EQ(openai.keys[0].usage_count, 9u);
  EXPECT_EQ(openai.keys[1].usage_count, 0u);
  EXPECT_EQ(openai.keys[2].usage_count, 3u);
  EXPECT_THAT(openai.models, ElementsAre("gpt-4.1", "gpt-4o", "o3"));
  EXPECT_FALSE(openai.enabled);
  EXPECT_EQ(openai.sweep_delay_ms, 2000u);

  auto kept = save_provider_configuration(*store_, "openai", std::nullopt, {"gpt-4.1"}, true, 0);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(provider(*kept, "openai").keys.size(), 3u);

  std::vector<std::string> fifty_one(51, "same");
  EXPECT_EQ(save_provider_configuration(*store_, "openai", fifty_one, {"m"}, true, 0).error(),
            "Mỗi nhà cung cấp chỉ được lưu tối đa 50 khóa.");
  EXPECT_EQ(save_provider_configuration(*store_, "openai", std::vector<std::string>{"ok", " "}, {"m"}, true, 0).error(),
            "Khóa giao diện lập trình ứng dụng không được hoàn toàn rỗng.");
  EXPECT_EQ(save_provider_configuration(*store_, "openai", std::nullopt, {"", "m"}, true, 0).error(),
            "Tên mô hình trí tuệ nhân tạo không hợp lệ.");
  EXPECT_EQ(stored().providers.at(ProviderId::openai).keys.size(), 3u) << "a refused change saves nothing";
}

TEST_F(AiSettingsMethodsTest, SecretsAreTheStoredKeysOnly) {
  EXPECT_TRUE(read_provider_secrets(*store_, "qwen")->empty());
  ASSERT_TRUE(add_provider_key(*store_, "grok", " xai-1 "));
  ASSERT_TRUE(add_provider_key(*store_, "grok", "xai-2"));
  ASSERT_TRUE(save_provider_configuration(*store_, "grok", std::nullopt, {"g"}, false, 0));
  EXPECT_THAT(*read_provider_secrets(*folders_.store("env"), "grok"), ElementsAre(" xai-1 ", "xai-2"));
  EXPECT_TRUE(read_provider_secrets(*folders_.store("env"), "gemini")->empty());
}

TEST_F(AiSettingsMethodsTest, AnUnreadableFileFailsEveryMethod) {
  std::filesystem::create_directories(folders_.settings_file().parent_path());
  std::ofstream(folders_.settings_file()) << R"({"schemaVersion":3,"defaultProvider":"gemini","providers":{}})";
  const std::string message = "Phiên bản cấu hình trí tuệ nhân tạo không được hỗ trợ.";
  EXPECT_EQ(read_ai_settings_view(*store_).error(), message);
  EXPECT_EQ(add_provider_key(*store_, "gemini", "k").error(), message);
  EXPECT_EQ(set_default_provider(*store_, "gemini").error(), message);
  EXPECT_EQ(read_provider_secrets(*store_, "gemini").error(), message);
}

}  // namespace
}  // namespace clipmora::testing

// The deployment settings: built-in values, overridden by deployment.json.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage/deployment_settings.h"
#include "support/engine_process.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The update key built into the engine before it became a setting.
constexpr std::string_view kBuiltInKey = "3sY4uNfqdNUwlryP4GWqEyaGDm7ceRZOR9mge5CiTIA=";

class DeploymentSettingsTest : public ::testing::Test {
 protected:
  // Creates the config folder first, since the fixture never makes it.
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(config_);
    std::ofstream(config_ / "deployment.json") << text;
  }

  TempFolder root_;
  // Not created up front, so a read with no written settings finds neither the folder nor the
  // file.
  std::filesystem::path config_ = root_ / "config";
};

// With no deployment.json at all, not even a config folder, reading succeeds with the built-in
// values and no CA file.
TEST_F(DeploymentSettingsTest, WithoutAFileTheBuiltInValuesHold) {
  auto settings = read_deployment_settings(config_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->update_base_url, "https://updates.clipmora.vn");
  EXPECT_EQ(settings->update_public_key, kBuiltInKey);
  EXPECT_EQ(settings->allowed_download_hosts, (std::vector<std::string>{"github.com", "huggingface.co"}));
  EXPECT_EQ(settings->update_ca_file, std::nullopt);
}

// Members that are given replace their values; the public key, which is absent here, keeps its
// built-in value.
TEST_F(DeploymentSettingsTest, EachGivenMemberReplacesItsBuiltInValue) {
  write_settings(R"({"updateBaseUrl": "http://127.0.0.1:8080", "allowedDownloadHosts": ["127.0.0.1"],)"
                 R"( "updateCaFile": "/srv/test-ca.pem"})");
  auto settings = read_deployment_settings(config_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->update_base_url, "http://127.0.0.1:8080");
  EXPECT_EQ(settings->allowed_download_hosts, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(settings->update_public_key, kBuiltInKey);
  EXPECT_EQ(settings->update_ca_file, "/srv/test-ca.pem");
}

// Origins merge provider by provider: naming one leaves the others at their built-in values.
TEST_F(DeploymentSettingsTest, EachAiProviderOriginIsReplacedOnItsOwn) {
  write_settings(R"({"aiProviderOrigins": {"openai": "http://127.0.0.1:9"}, "keyProtectionFolder": "/keys"})");
  auto settings = read_deployment_settings(config_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->ai_provider_origins.of(ProviderId::openai), "http://127.0.0.1:9");
  EXPECT_EQ(settings->ai_provider_origins.of(ProviderId::claude), "https://api.anthropic.com");
  EXPECT_EQ(settings->key_protection_folder, "/keys");
  // Without a setting, the key-protection folder is empty.
  EXPECT_TRUE(DeploymentSettings{}.key_protection_folder.empty());
  for (ProviderId provider : {ProviderId::gemini, ProviderId::openai, ProviderId::deepseek, ProviderId::grok,
                              ProviderId::claude, ProviderId::qwen}) {
    EXPECT_THAT(DeploymentSettings{}.ai_provider_origins.of(provider), StartsWith("https://"));
  }

  // A provider name the settings do not know is refused as an unknown field, not ignored.
  write_settings(R"({"aiProviderOrigins": {"mistral": "https://x"}})");
  auto unknown = read_deployment_settings(config_);
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error(), StartsWith("Thiết lập triển khai bị lỗi: unknown field `mistral`"));
}

TEST_F(DeploymentSettingsTest, AnUnknownMemberOrBrokenTextIsRefused) {
  // Member names are matched exactly; a different capitalization counts as an unknown member.
  write_settings(R"({"updateBaseURL": "http://127.0.0.1:8080"})");
  auto misspelt = read_deployment_settings(config_);
  ASSERT_FALSE(misspelt);
  EXPECT_THAT(misspelt.error(), StartsWith("Thiết lập triển khai bị lỗi: unknown field `updateBaseURL`"));

  // A member of the wrong JSON type fails with its own message.
  write_settings(R"({"updatePublicKey": 5})");
  auto wrong_kind = read_deployment_settings(config_);
  ASSERT_FALSE(wrong_kind);
  EXPECT_THAT(wrong_kind.error(), StartsWith("Thiết lập triển khai bị lỗi: invalid type: integer `5`"));

  // The file is removed first, because a directory cannot be created where a file of that name
  // exists.
  std::filesystem::remove(config_ / "deployment.json");
  std::filesystem::create_directories(config_ / "deployment.json");
  // A folder at the file's path gives the read error, not the parse error.
  auto folder = read_deployment_settings(config_);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error(), StartsWith("Không đọc được thiết lập triển khai: "));
}

// A broken settings file does not stop the engine: it still answers the handshake and a request,
// and it logs the parse error.
TEST_F(DeploymentSettingsTest, TheEngineStartsWithABrokenFileAndLogsWhy) {
  write_settings("{");
  auto engine = EngineProcess::start_in(root_.path());
  EXPECT_EQ(engine.read_line(), R"({"ready":{"protocol":1,"version":"0.2.21"}})");
  engine.send_line(R"({"id":1,"method":"get_app_info"})");
  EXPECT_THAT(engine.read_line().value_or(""), StartsWith(R"({"id":1,"ok":{"activeRenderJobs":0)"));
  // Closing its input lets the engine exit, and its log is complete only after that.
  engine.close_input();
  ASSERT_TRUE(engine.wait_for_exit().has_value());

  std::ifstream log(root_ / "data" / "logs" / "app.log.jsonl");
  std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_THAT(text, HasSubstr(R"("level":"error","area":"ứng dụng","message":"Thiết lập triển khai bị lỗi: )"));
}

}  // namespace
}  // namespace clipmora::testing

// The update server's deployment settings as the shell reads deployment.json:
// built-in values, replaced member by member, the engine's members skipped.

#include "deployment/update_server_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::StartsWith;

class UpdateServerSettingsTest : public ::testing::Test {
 protected:
  void write_settings(const std::string& text) { std::ofstream(folder_ / "deployment.json") << text; }
  Result<UpdateServerSettings> read() { return read_deployment_settings_file<UpdateServerSettings>(folder_.path()); }

  TempFolder folder_;
};

TEST_F(UpdateServerSettingsTest, WithoutAFileTheBuiltInValuesHold) {
  auto settings = read();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->update_base_url, "https://updates.clipmora.vn");
  EXPECT_EQ(settings->update_public_key, "3sY4uNfqdNUwlryP4GWqEyaGDm7ceRZOR9mge5CiTIA=");
  EXPECT_EQ(settings->allowed_download_hosts, (std::vector<std::string>{"github.com", "huggingface.co"}));
  EXPECT_EQ(settings->update_ca_file, std::nullopt);
}

TEST_F(UpdateServerSettingsTest, TheFileReplacesWhatItGivesAndTheEnginesMembersAreSkipped) {
  write_settings(R"({"updateBaseUrl": "https://127.0.0.1:8443", "updateCaFile": "/srv/test-ca.pem",)"
                 R"( "aiProviderOrigins": {"openai": "http://127.0.0.1:9"}, "keyProtectionFolder": "/keys",)"
                 R"( "somethingNewer": [1, {"x": null}]})");
  auto settings = read();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->update_base_url, "https://127.0.0.1:8443");
  EXPECT_EQ(settings->update_ca_file, "/srv/test-ca.pem");
  EXPECT_EQ(settings->update_public_key, "3sY4uNfqdNUwlryP4GWqEyaGDm7ceRZOR9mge5CiTIA=");
  EXPECT_EQ(settings->allowed_download_hosts, (std::vector<std::string>{"github.com", "huggingface.co"}));
}

TEST_F(UpdateServerSettingsTest, BrokenSettingsAreRefusedWithWhereTheFaultIs) {
  const struct {
    const char* text;
    const char* message_start;
  } cases[] = {
      {R"({"updatePublicKey": 5})",
       "Thiết lập triển khai bị lỗi: invalid type: integer `5`, expected a string at line 1"},
      {R"({"updateBaseUrl": "a", "updateBaseUrl": "b"})",
       "Thiết lập triển khai bị lỗi: duplicate field `updateBaseUrl`"},
      {R"({"updateCaFile": null} x)", "Thiết lập triển khai bị lỗi: trailing characters at line 1"},
      {"{", "Thiết lập triển khai bị lỗi: EOF while parsing"},
  };
  for (const auto& c : cases) {
    write_settings(c.text);
    auto settings = read();
    ASSERT_FALSE(settings) << c.text;
    EXPECT_THAT(settings.error(), StartsWith(c.message_start)) << c.text;
  }

  std::filesystem::remove(folder_ / "deployment.json");
  std::filesystem::create_directory(folder_ / "deployment.json");
  auto folder = read();
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error(), StartsWith("Không đọc được thiết lập triển khai: "));
}

// deployment.json may name the server with or without a trailing "/", and
// with a folder below its origin; every address below it has one "/"
// before the path.
TEST(UpdateServerAddress, TheBaseAndThePathAreJoinedByOneSlash) {
  const struct {
    const char* base;
    const char* path;
    const char* address;
  } cases[] = {
      {"https://updates.clipmora.vn", "manifest.json", "https://updates.clipmora.vn/manifest.json"},
      {"https://updates.clipmora.vn/", "manifest.json", "https://updates.clipmora.vn/manifest.json"},
      {"http://127.0.0.1:8766/x/", "manifest.json", "http://127.0.0.1:8766/x/manifest.json"},
      {"http://127.0.0.1:8766/x/", "reports", "http://127.0.0.1:8766/x/reports"},
      {"http://127.0.0.1:8766/x", "components/ffmpeg/part-0", "http://127.0.0.1:8766/x/components/ffmpeg/part-0"},
      {"https://host/a/b//", "win/Setup 0.3.0.exe", "https://host/a/b/win/Setup 0.3.0.exe"},
  };
  for (const auto& c : cases) {
    UpdateServerSettings settings;
    settings.update_base_url = c.base;
    EXPECT_EQ(settings.address_of(c.path), c.address) << c.base << " + " << c.path;
  }
}

}  // namespace
}  // namespace clipmora::testing

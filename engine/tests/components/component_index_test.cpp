// The signed component index from the loopback update server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "components/update_client.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"

namespace clipmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kIndexDigest(64, 'a');

std::string component_json(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","version":"1","size":3,"sha256":")" + kIndexDigest +
         R"(","parts":[{"file":"c/)" + id + R"(","size":3,"sha256":")" + kIndexDigest + "\"}]" + extra + "}";
}

class ComponentIndexFetch : public ::testing::Test {
 protected:
  Result<ComponentIndex> fetch() { return client_.fetch_component_index({}); }
  testing::LoopbackUpdateServer& server() { return update_server_.server(); }
  std::vector<std::string> ids(const std::vector<Component>& list) {
    std::vector<std::string> found;
    for (const auto& component : list) found.push_back(component.id);
    return found;
  }

  testing::TempFolder temp_;
  testing::TestUpdateServer update_server_{temp_.path()};
  DeploymentSettings deployment_ = update_server_.deployment();
  UpdateClient client_{deployment_};
};

TEST_F(ComponentIndexFetch, ReadsTheSignedIndexAndDropsTheEntriesItMayNotUse) {
  const std::string url_part = R"(,"parts":[{"url":")" + update_server_.server().https_localhost_origin() +
                               R"(/x","size":3,"sha256":")" + kIndexDigest + "\"}]";
  update_server_.publish_manifest_text(
      R"({"schemaVersion":1,"bundle":{"anything":true},"components":{)"
      R"("tools":[)" + component_json("ffmpeg") + "," + component_json("../evil") + "," +
      component_json("ffmpeg-second", R"(,"archive":false)") + "],"
      R"("models":[)" + component_json("m", R"(,"binDir":"a/b")") + "],"
      R"("speechModels":[)" + component_json("large", R"(,"model":"large-v3-turbo")") + "," +
      R"({"id":"u","version":"1","size":3,"sha256":")" + kIndexDigest + "\"" + url_part + "}" +
      R"(]}})" "\n");
  auto index = fetch();
  ASSERT_TRUE(index) << index.error();
  EXPECT_THAT(ids(index->tools), ElementsAre("ffmpeg"));
  EXPECT_THAT(ids(index->models), ElementsAre());
  EXPECT_THAT(ids(index->speech_models), ElementsAre("large", "u"));
  EXPECT_EQ(index->speech_models[0].model, "large-v3-turbo");

  // One request for each file, in order, both marked no-cache and carrying the engine's name.
  const auto log = server().requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, "/manifest.json");
  EXPECT_EQ(log[1].path, "/manifest.json.sig");
  for (const auto& request : log) {
    EXPECT_TRUE(request.tls);
    EXPECT_EQ(request.user_agent, "ClipmoraEngine/0.2.21");
    EXPECT_EQ(request.cache_control, "no-cache");
  }
}

TEST_F(ComponentIndexFetch, AManifestWithoutComponentsHasThreeEmptyLists) {
  for (const char* manifest : {R"({"schemaVersion":1})", R"({"components":{}})", R"({"components":{"other":1}})"}) {
    update_server_.publish_manifest_text(manifest);
    auto index = fetch();
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(*index, ComponentIndex{}) << manifest;
  }
}

TEST_F(ComponentIndexFetch, AFormatErrorAnywhereRejectsTheWholeIndex) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"components":{"tools":[)" + component_json("ffmpeg") + R"(],"speechModels":[{"id":"x"}]}})",
       "Bản kê không hợp lệ: missing field `version`"},
      {R"({"components":{"tools":[{"id":"a","version":"1","size":"3","sha256":"s","parts":[]}]}})",
       "Bản kê không hợp lệ: invalid type: string \"3\", expected u64"},
      {R"({"components":{"tools":null}})", "Bản kê không hợp lệ: invalid type: null, expected a sequence"},
      {R"({"components":{}} x)", "Bản kê không hợp lệ: trailing characters"},
      {R"({"components":{},"components":{}})", "Bản kê không hợp lệ: duplicate field `components`"},
  };
  for (const auto& [manifest, message] : cases) {
    update_server_.publish_manifest_text(manifest);
    auto index = fetch();
    ASSERT_FALSE(index) << manifest;
    EXPECT_THAT(index.error(), StartsWith(message));
    EXPECT_THAT(index.error(), HasSubstr(" at line 1 column "));
  }
}

TEST_F(ComponentIndexFetch, ATamperedManifestOrAnotherKeyIsRefused) {
  const std::string manifest = R"({"components":{"tools":[)" + component_json("ffmpeg") + "]}}";
  update_server_.publish_manifest_text(manifest);
  std::string tampered = manifest;
  tampered.replace(tampered.find("ffmpeg"), 6, "ffmpeG");
  server().serve("/manifest.json", tampered);
  EXPECT_EQ(fetch().error(), "Chữ ký bản kê không khớp.");

  update_server_.publish_manifest_text(manifest);
  deployment_.update_public_key = testing::ManifestSigningKey().public_key_base64();
  EXPECT_EQ(fetch().error(), "Chữ ký bản kê không khớp.");
  deployment_.update_public_key = "không phải khóa";
  EXPECT_EQ(fetch().error(), "Khóa công khai cập nhật hỏng.");
}

TEST_F(ComponentIndexFetch, ServerAnswersOtherThanSuccessEndTheFetch) {
  update_server_.publish_manifest_text(R"({"components":{}})");
  const std::string origin = server().https_origin();
  for (int status : {304, 404, 500, 599}) {
    server().set_faults("/manifest.json", {.status = status});
    EXPECT_EQ(fetch().error(),
              "Không tải được " + origin + "/manifest.json: Máy chủ trả mã " + std::to_string(status) + ".");
  }
  // No signature is asked for after a failed manifest.
  EXPECT_TRUE(server().requests_for("/manifest.json.sig").empty());

  server().set_faults("/manifest.json", {});
  server().set_faults("/manifest.json.sig", {.status = 404});
  EXPECT_EQ(fetch().error(), "Không tải được " + origin + "/manifest.json.sig: Máy chủ trả mã 404.");

  server().set_faults("/manifest.json.sig", {});
  server().set_faults("/manifest.json", {.drop_midway = true});
  EXPECT_THAT(fetch().error(), StartsWith("Không đọc được dữ liệu tải về: "));
}

// A server named with a folder, with or without a trailing "/": the index
// and the parts are asked for below that folder, never with "//".
TEST_F(ComponentIndexFetch, AServerInAFolderIsAskedBelowIt) {
  update_server_.publish_manifest_text(R"({"components":{}})");
  const std::string origin = server().https_origin();
  for (const std::string base : {origin + "/x/", origin + "/x"}) {
    deployment_.update_base_url = base;
    EXPECT_EQ(fetch().error(), "Không tải được " + origin + "/x/manifest.json: Máy chủ trả mã 404.") << base;
    EXPECT_EQ(client_.part_address(Part{.file = "c/ffmpeg"}), origin + "/x/c/ffmpeg") << base;
  }
  std::vector<std::string> paths;
  for (const auto& request : server().requests()) paths.push_back(request.path);
  EXPECT_THAT(paths, ElementsAre("/x/manifest.json", "/x/manifest.json"));
}

// The manifest and its signature are read up to 4 MiB, as the shell reads
// them; a server that sends more is cut off once that has passed.
TEST_F(ComponentIndexFetch, AManifestOrSignatureOverFourMebibytesIsRefusedAsItArrives) {
  constexpr std::uint64_t kMebibyte = 1 << 20;
  std::string padded = R"({"components":{"tools":[)" + component_json("ffmpeg") + "]}}";
  padded.resize(4 * kMebibyte, ' ');  // white space after the value, signed with it
  update_server_.publish_manifest_text(padded);
  auto largest = fetch();
  ASSERT_TRUE(largest) << largest.error();
  EXPECT_THAT(ids(largest->tools), ElementsAre("ffmpeg"));
  padded.push_back(' ');
  update_server_.publish_manifest_text(padded);
  auto over = fetch();
  ASSERT_FALSE(over) << "a manifest one byte over 4 MiB was read";
  EXPECT_THAT(over.error(), StartsWith("Không đọc được dữ liệu tải về: "));

  for (const std::string path : {"/manifest.json", "/manifest.json.sig"}) {
    update_server_.publish_manifest_text(R"({"components":{}})");
    server().serve_filler(path, 256 * kMebibyte);
    const std::uint64_t sent_before = server().body_bytes_sent(path);
    auto refused = fetch();
    ASSERT_FALSE(refused) << path;
    EXPECT_THAT(refused.error(), StartsWith("Không đọc được dữ liệu tải về: ")) << path;
    EXPECT_LT(server().body_bytes_sent(path) - sent_before, 64 * kMebibyte) << path;
  }
}

TEST_F(ComponentIndexFetch, AServerThatCannotBeReachedOrTrustedIsNotReached) {
  deployment_.update_base_url = "https://127.0.0.1:1";
  EXPECT_THAT(fetch().error(), StartsWith("Không kết nối được máy chủ: "));

  // The system's authorities do not know the test authority.
  deployment_ = update_server_.deployment();
  deployment_.update_ca_file.reset();
  update_server_.publish_manifest_text(R"({"components":{}})");
  EXPECT_THAT(fetch().error(), StartsWith("Không kết nối được máy chủ: "));
  EXPECT_TRUE(server().requests().empty());
}

// Plain http goes only to this machine's loopback names: a server on
// another address (127.0.0.2 here, serving the same signed manifest) is
// sent nothing, also by a text that reads as a loopback name to a browser.
TEST_F(ComponentIndexFetch, PlainHttpGoesOnlyToTheLoopback) {
  update_server_.publish_manifest_text(R"({"components":{}})");
  deployment_.update_base_url = server().http_origin();
  EXPECT_TRUE(fetch()) << "plain http on 127.0.0.1";

  testing::TempFolder elsewhere_folder;
  testing::LoopbackUpdateServer elsewhere(elsewhere_folder.path(), "127.0.0.2");
  elsewhere.serve("/manifest.json", R"({"components":{}})");
  const std::string there = elsewhere.http_origin().substr(std::string("http://").size());
  for (const std::string& base : {"http://" + there, "http://localhost\\@" + there}) {
    deployment_.update_base_url = base;
    auto refused = fetch();
    ASSERT_FALSE(refused) << base;
    EXPECT_THAT(refused.error(), StartsWith("Không kết nối được máy chủ: ")) << base;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace clipmora

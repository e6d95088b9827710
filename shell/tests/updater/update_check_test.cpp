// The update decision and the update check against the loopback update
// server: hot, installer or none for each row of the decision table, and
// the record the page reads.

#include "updater/update_decision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/update_server_fixture.h"

namespace clipmora::testing {
namespace {

using ::testing::StartsWith;

// The digest is never checked against file bytes here, because the check reads only the manifest
// and downloads nothing.
const std::string kReleaseDigest(64, 'c');

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The running version is the bundle version the decision is compared against.
  Result<UpdateInfo> check(const std::string& running) { return check_for_update(updates_.settings(), running, {}); }

  UpdateServerFixture updates_;
};

TEST_F(UpdateCheckTest, EachRowOfTheDecisionTable) {
  const std::string notes = R"("Bản mới")";
  const std::string published = R"("2025-04-01")";
  // min_shell is raw JSON, so the default is the literal null and callers pass a quoted string.
  auto bundle = [&](const std::string& version, const std::string& min_shell = "null") {
    return release_json(version, "bundles/" + version + ".zip", 1000, kReleaseDigest, min_shell, notes, published);
  };
  auto shell = [&](const std::string& version) {
    return release_json(version, "win/Setup " + version + ".exe", 9000, kReleaseDigest, "null", notes, published);
  };
  // The templates hold {running} and {latest}, which are filled in per case; the none template has
  // no {latest}.
  const char* const hot = R"({"available":true,"kind":"hot","currentVersion":"{running}","shellVersion":"0.2.0",)"
                          R"("latestVersion":"{latest}","releaseNotes":"Bản mới","publishedAt":"2025-04-01",)"
                          R"("sizeBytes":1000})";
  const char* const installer = R"({"available":true,"kind":"installer","currentVersion":"{running}",)"
                                R"("shellVersion":"0.2.0","latestVersion":"{latest}","releaseNotes":"Bản mới",)"
                                R"("publishedAt":"2025-04-01","sizeBytes":9000})";
  const char* const none = R"({"available":false,"kind":null,"currentVersion":"{running}","shellVersion":"0.2.0",)"
                           R"("latestVersion":null,"releaseNotes":null,"publishedAt":null,"sizeBytes":null})";
  const struct {
    const char* what;
    std::string running;
    std::string bundle;
    std::string shell;
    const char* expected;  // with {running} and {latest}
    std::string latest;
  } cases[] = {
      {"a newer bundle", "1.3.9", bundle("1.4.0"), shell("0.2.0"), hot, "1.4.0"},
      {"the same bundle and shell", "1.4.0", bundle("1.4.0"), shell("0.2.0"), none, ""},
      {"the same bundle and a newer shell", "1.4.0", bundle("1.4.0"), shell("0.3.0"), installer, "0.3.0"},
      {"an older bundle and a newer shell", "2.0.0", bundle("1.9.0"), shell("0.2.1"), installer, "0.2.1"},
      {"a newer bundle that needs a newer shell", "1.3.9", bundle("1.4.0", R"("0.3.0")"), shell("0.2.0"),
       installer, "0.2.0"},
      {"a newer bundle for this shell", "1.3.9", bundle("1.4.0", R"("0.2.0")"), shell("0.3.0"), hot, "1.4.0"},
      {"a newer bundle for shell 0.2", "1.3.9", bundle("1.4.0", R"("0.2")"), shell("0.2.0"), hot, "1.4.0"},
      {"a pre-release of the running version", "1.4.0", bundle("1.4.0-beta"), shell("0.2.0"), none, ""},
      {"a fourth piece", "1.4.0", bundle("1.4.0.7"), shell("0.2.0"), none, ""},
      {"an older bundle", "2.0.0", bundle("1.9.0"), shell("0.2.0"), none, ""},
      {"an older bundle and an older shell", "2.0.0", bundle("1.9.0"), shell("0.1.9"), none, ""},
      {"no running bundle", "none", bundle("0.0.1"), shell("0.2.0"), hot, "0.0.1"},
  };
  for (const auto& c : cases) {
    // Each row republishes the manifest, so rows do not depend on each other.
    updates_.publish(manifest_json(c.bundle, c.shell));
    auto info = check(c.running);
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    std::string expected = c.expected;
    // Nine is the length of {running}; every template holds it once.
    expected.replace(expected.find("{running}"), 9, c.running);
    // Eight is the length of {latest}, which is replaced only when the template has it.
    if (const auto at = expected.find("{latest}"); at != std::string::npos) expected.replace(at, 8, c.latest);
    EXPECT_EQ(update_info_to_json(*info), expected) << c.what;
  }
}

TEST_F(UpdateCheckTest, AReleaseWithoutNotesOrDateGivesAnEmptyTextAndNull) {
  // This bundle entry has no notes or published date: the notes become an empty string and the
  // date null.
  updates_.publish(manifest_json(R"({"version":"1.4.0","file":"b.zip","size":5,"sha256":")" + kReleaseDigest + R"("})",
                                 release_json("0.2.0", "s.exe", 1, kReleaseDigest)));
  auto info = check("1.3.0");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(update_info_to_json(*info),
            R"({"available":true,"kind":"hot","currentVersion":"1.3.0","shellVersion":"0.2.0",)"
            R"("latestVersion":"1.4.0","releaseNotes":"","publishedAt":null,"sizeBytes":5})");
}

TEST_F(UpdateCheckTest, AManifestThatCannotBeHadIsAFailureNotTheAbsenceOfAnUpdate) {
  // A connection failure is reported as an error, not as "no update available".
  updates_.write_deployment("https://127.0.0.1:1", updates_.key().public_key_base64());
  auto unreachable = check("1.0.0");
  ASSERT_FALSE(unreachable);
  EXPECT_THAT(unreachable.error(), StartsWith("Không kết nối được máy chủ cập nhật: "));

  updates_.write_deployment(updates_.server().https_origin(), updates_.key().public_key_base64());
  const std::string manifest = manifest_json(release_json("1.4.0", "b.zip", 5, kReleaseDigest),
                                             release_json("0.2.0", "s.exe", 1, kReleaseDigest));
  // The served manifest has an extra newline that the signature does not cover, so the signature
  // must match the exact bytes and the check fails.
  updates_.server().serve("/manifest.json", manifest + "\n");
  updates_.server().serve("/manifest.json.sig", updates_.key().signature_file(manifest));
  auto tampered = check("1.0.0");
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(), "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này.");
}

TEST(UpdateDecision, TheChosenReleaseIsCopiedWhole) {
  Manifest manifest;
  manifest.schema_version = 1;
  manifest.bundle = {"1.4.0", "0.1.0", "ghi chú", "2025-01-01", "bundles/b.zip", 42, kReleaseDigest};
  manifest.shell = {"0.2.0", std::nullopt, "", std::nullopt, "s.exe", 7, kReleaseDigest};
  // The running 1.0.0 is older than the bundle's 1.4.0, and the shell's 0.2.0 meets the bundle's
  // minimum of 0.1.0, so a hot update is chosen.
  const UpdateDecision hot = decide_update(manifest, "1.0.0");
  ASSERT_TRUE(hot.update);
  EXPECT_EQ(hot.update->kind, UpdateKind::hot);
  EXPECT_EQ(hot.update->release.min_shell_version, "0.1.0");
  EXPECT_EQ(hot.update->release.notes, "ghi chú");
  EXPECT_EQ(hot.update->release.published_at, "2025-01-01");
  EXPECT_EQ(hot.update->release.file, "bundles/b.zip");
  EXPECT_EQ(hot.update->release.size, 42u);
  EXPECT_EQ(hot.update->release.sha256, kReleaseDigest);
  // The same version as the manifest's bundle gives no update.
  EXPECT_FALSE(decide_update(manifest, "1.4.0").update);
}

}  // namespace
}  // namespace clipmora::testing

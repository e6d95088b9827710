/*
 * Checks read_bundle_info on a folder's bundle.json. It accepts an object with a string version
 * and a string or null minShellVersion, with other keys ignored, or an array of the version and
 * optionally the minimum. Anything else gives none.
 */
#include "slots/bundle_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_bundles.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

TEST(BundleInfoTest, ReadsTheVersionAndAnOptionalMinimumShellVersion) {
  struct Case {
    std::string text;
    std::optional<BundleInfo> info;
  };
  // Rejected: a missing or duplicated version, wrong value types, text after the value, a leading
  // byte order mark, an empty array, a third element and an empty file.
  const std::vector<Case> cases = {
      {R"({"version":"0.3.1","minShellVersion":null})", BundleInfo{"0.3.1", std::nullopt}},
      {R"({"version":"0.3.1"})", BundleInfo{"0.3.1", std::nullopt}},
      {R"({"minShellVersion":"0.2.0","channel":"stable","version":"0.3.1"})", BundleInfo{"0.3.1", "0.2.0"}},
      {" [\"0.3.1\"]\n", BundleInfo{"0.3.1", std::nullopt}},
      {R"(["0.3.1",null])", BundleInfo{"0.3.1", std::nullopt}},
      {R"(["0.3.1","0.2.1"])", BundleInfo{"0.3.1", "0.2.1"}},
      {R"({"minShellVersion":"0.2.0"})", std::nullopt},
      {R"({"version":"0.3.1","version":"0.3.2"})", std::nullopt},
      {R"({"version":3})", std::nullopt},
      {R"({"version":"0.3.1","minShellVersion":2})", std::nullopt},
      {R"({"version":"0.3.1"} {})", std::nullopt},
      {"\xEF\xBB\xBF{\"version\":\"0.3.1\"}", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["0.3.1","0.2.0","x"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::TempFolder folder;
    testing::write_text(folder / "bundle.json", c.text);
    EXPECT_EQ(read_bundle_info(folder.path()), c.info) << c.text;
  }
}

// Neither a missing file nor a folder in its place is an error; both read as none.
TEST(BundleInfoTest, AMissingOrUnreadableRecordIsNone) {
  testing::TempFolder folder;
  EXPECT_EQ(read_bundle_info(folder.path()), std::nullopt);
  std::filesystem::create_directory(folder / "bundle.json");
  EXPECT_EQ(read_bundle_info(folder.path()), std::nullopt);
}

}  // namespace
}  // namespace clipmora

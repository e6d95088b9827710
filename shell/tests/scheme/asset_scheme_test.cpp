#include "scheme/asset_scheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "scheme/asset_scope.h"
#include "support/scheme_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::error_answer;
using testing::file_answer;
using testing::percent_encoded;

// Expected error bodies: the first goes with 400 for a path that does not decode to an absolute
// path, the second with 404, the third with 403 for anything outside every opened folder, and the
// last is the error allow_cache_directory returns when it rejects a folder.
constexpr std::string_view kInvalidAssetPath = "Đường dẫn tệp không hợp lệ.";
constexpr std::string_view kAssetNotFound = "Không tìm thấy tệp.";
constexpr std::string_view kOutside = "Không được phép đọc tệp này.";
constexpr std::string_view kInvalidFolder = "Thư mục bộ nhớ đệm không hợp lệ.";

// The path's own leading slash goes through percent_encoded after the host's slash, so the URI
// holds an absolute path; some cases below append the raw path instead.
std::string asset_uri(const fs::path& path) { return "asset://localhost/" + percent_encoded(path.string()); }

// The application data folder with its analysis cache open to the scope,
// and files beside it that must stay closed.
class AssetSchemeTest : public ::testing::Test {
 protected:
  // analysis-cache2 is a sibling whose name starts with the cache's name, so matching by string
  // prefix would let it through. escape.png and private are links leading out of the cache, and
  // inner.png is a relative link that stays inside. The cache is opened only after all of these
  // exist.
  void SetUp() override {
    testing::write_text(cache / "thumbs/v1.png", "png");
    testing::write_text(cache / "thumbs/ảnh bìa.webp", "webp");
    testing::write_text(data / "analysis-cache2/x.png", "sibling");
    testing::write_text(data / "secret.txt", "bí mật");
    testing::write_text(folder / "private/key.png", "khóa");
    fs::create_symlink(data / "secret.txt", cache / "escape.png");
    fs::create_directory_symlink(folder / "private", cache / "private");
    fs::create_symlink("thumbs/v1.png", cache / "inner.png");
    ASSERT_TRUE(allow_cache_directory(scope, cache.string()).ok());
  }

  SchemeResponse get(std::string_view uri) const { return serve_asset_request(scope, uri); }

  testing::TempFolder folder;
  // Members are initialised in declaration order, so folder exists before data and cache are built
  // from it. Canonicalising the temp folder means the paths built here are already in resolved
  // form.
  fs::path data = fs::canonical(folder.path()) / "data/com.tevanor.clipmora";
  fs::path cache = data / "analysis-cache";
  AssetScope scope;
};

TEST_F(AssetSchemeTest, ServesOnlyFilesWhoseCanonicalPathLiesInsideTheScope) {
  struct Case {
    std::string name;
    std::string uri;
    SchemeResponse answer;
  };
  // The missing-slash case decodes to a relative path and gets 400, not 403. Dot-dot paths,
  // encoded or not, get 403, so they are resolved and then found outside rather than rejected as
  // text. The cache folder itself counts as outside, while a folder inside it gets 404.
  const Case cases[] = {
      {"inside", asset_uri(cache / "thumbs/v1.png"), file_answer("image/png", "png")},
      {"inside, slashes unencoded", "asset://localhost/" + (cache / "thumbs/v1.png").string(),
       file_answer("image/png", "png")},
      {"the path's own slash missing", "asset://localhost" + (cache / "thumbs/v1.png").string(),
       error_answer(400, kInvalidAssetPath)},
      {"inside, with a query", asset_uri(cache / "thumbs/v1.png") + "?t=17", file_answer("image/png", "png")},
      {"Vietnamese name", asset_uri(cache / "thumbs/ảnh bìa.webp"), file_answer("image/webp", "webp")},
      {"link inside to inside", asset_uri(cache / "inner.png"), file_answer("image/png", "png")},
      {"sibling folder with a longer name", asset_uri(data / "analysis-cache2/x.png"), error_answer(403, kOutside)},
      {"beside the cache", asset_uri(data / "secret.txt"), error_answer(403, kOutside)},
      {"dot-dot out of the cache", asset_uri(cache.string() + "/../secret.txt"), error_answer(403, kOutside)},
      {"dot-dot unencoded", "asset://localhost/" + cache.string() + "/thumbs/../../secret.txt",
       error_answer(403, kOutside)},
      {"link to a file outside", asset_uri(cache / "escape.png"), error_answer(403, kOutside)},
      {"link to a folder outside", asset_uri(cache / "private/key.png"), error_answer(403, kOutside)},
      {"the cache folder itself", asset_uri(cache), error_answer(403, kOutside)},
      {"missing inside", asset_uri(cache / "thumbs/v2.png"), error_answer(404, kAssetNotFound)},
      {"a folder inside", asset_uri(cache / "thumbs"), error_answer(404, kAssetNotFound)},
      {"relative", "asset://localhost/" + percent_encoded("thumbs/v1.png"), error_answer(400, kInvalidAssetPath)},
      {"bad escape", asset_uri(cache / "thumbs") + "%2Fv1%zz.png", error_answer(400, kInvalidAssetPath)},
      {"cut escape", asset_uri(cache / "thumbs/v1.png") + "%2", error_answer(400, kInvalidAssetPath)},
      {"encoded NUL", asset_uri(cache / "thumbs/v1.png") + "%00.txt", error_answer(400, kInvalidAssetPath)},
  };
  // The case name and URI are streamed so that a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(get(c.uri), c.answer) << c.name << ": " << c.uri;
}

// A file is answered with the descriptor that was opened at the checked
// path, its bytes unread, however large it is: what the web view then reads
// is that file, also after another file has taken its name.
TEST_F(AssetSchemeTest, AFileIsAnsweredWithTheDescriptorOpenedAtTheCheckedPathNotWithItsBytes) {
  // A .png extension with a model-sized file, so size alone must not change how it is answered.
  const fs::path model = cache / "models/ggml-large.png";
  testing::write_text(model, "");
  fs::resize_file(model, std::uintmax_t{1} << 30);  // 1 GiB, sparse: nothing to read from the disk
  struct Case {
    fs::path file;
    std::uint64_t length;
  };
  // 3 is the length of "png", and 1 << 30 is 1073741824. A matching length together with an open
  // FileBody shows the size came from the file, not from reading it.
  for (const Case& c : {Case{cache / "thumbs/v1.png", 3}, Case{model, std::uint64_t{1} << 30}}) {
    const SchemeResponse answer = get(asset_uri(c.file));
    ASSERT_EQ(answer.status, 200) << c.file;
    // get_if returns null unless the body holds the FileBody alternative of the variant.
    const auto* body = std::get_if<FileBody>(&answer.body);
    ASSERT_NE(body, nullptr) << c.file << ": the answer holds the file's bytes instead of the open file";
    EXPECT_TRUE(body->file.is_open()) << c.file;
    EXPECT_EQ(body->length, c.length) << c.file;
  }

  // The answer is taken first. The file is then renamed to v0.png and a new file with other
  // content takes its name, yet body_bytes still reads "png", so the body stays tied to the file
  // opened at check time.
  const fs::path frame = cache / "thumbs/v1.png";
  const SchemeResponse answer = get(asset_uri(frame));
  fs::rename(frame, cache / "thumbs/v0.png");
  testing::write_text(frame, "khác");
  EXPECT_EQ(testing::body_bytes(answer), "png");
}

// Before being opened the folder is outside (403), and after it is opened it is served. The first
// cache is still served too, so each call adds a folder to the scope rather than replacing one. A
// trailing slash is accepted.
TEST_F(AssetSchemeTest, AFolderOpenedAtRunTimeIsServedFromThenOn) {
  const fs::path chosen = fs::canonical(folder.path()) / "storage/analysis-cache";
  testing::write_text(chosen / "p/frame.jpg", "jpg");
  EXPECT_EQ(get(asset_uri(chosen / "p/frame.jpg")), error_answer(403, kOutside));
  ASSERT_TRUE(allow_cache_directory(scope, chosen.string() + "/").ok());
  EXPECT_EQ(get(asset_uri(chosen / "p/frame.jpg")), file_answer("image/jpeg", "jpg"));
  EXPECT_EQ(get(asset_uri(cache / "thumbs/v1.png")), file_answer("image/png", "png"));
}

// Accepted folders are absolute, may contain doubled or trailing slashes, and need not exist yet.
// Rejected are relative paths, a last name other than exactly analysis-cache, any . or ..
// component, a Windows form and an embedded NUL. Also rejected are y/analysis-cache, a link whose
// target does end in analysis-cache, and z/analysis-cache, a link to a folder with another name.
TEST(AllowCacheDirectoryTest, AcceptsOnlyAnAbsolutePathOfNamesEndingInTheCacheFolder) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  fs::create_directories(root / "x/analysis-cache");
  fs::create_directories(root / "elsewhere/analysis-cache");
  fs::create_directories(root / "y");
  fs::create_directory_symlink(root / "elsewhere/analysis-cache", root / "y/analysis-cache");
  fs::create_directories(root / "z");
  fs::create_directory_symlink(root / "elsewhere", root / "z/analysis-cache");
  const std::string x = (root / "x").string();
  struct Case {
    std::string directory;
    bool accepted;
  };
  // The s suffix keeps the embedded NUL inside the std::string, so the whole string reaches
  // allow_cache_directory.
  const std::vector<Case> cases = {
      {x + "/analysis-cache", true},
      {x + "/analysis-cache/", true},
      {x + "/analysis-cache//", true},
      {x + "//analysis-cache", true},
      {x + "/not-yet/analysis-cache", true},
      {"analysis-cache", false},
      {"x/analysis-cache", false},
      {x + "/cache", false},
      {x + "/Analysis-Cache", false},
      {x + "/analysis-cache/..", false},
      {x + "/analysis-cache/.", false},
      {x + "/./analysis-cache", false},
      {x + "/../x/analysis-cache", false},
      {x + "/analysis-cache/thumbs", false},
      {"/", false},
      {"", false},
      {"C:\\Data\\analysis-cache", false},
      {x + "/analysis-cache\0/analysis-cache"s, false},
      {(root / "y/analysis-cache").string(), false},
      {(root / "z/analysis-cache").string(), false},
  };
  for (const auto& c : cases) {
    AssetScope scope;
    // A fresh scope for each case keeps one accepted folder from affecting the next.
    auto status = allow_cache_directory(scope, c.directory);
    if (c.accepted) {
      EXPECT_TRUE(status.ok()) << c.directory << ": " << status.error();
    } else {
      // ASSERT stops here so error() is never read from a successful status.
      ASSERT_FALSE(status.ok()) << c.directory;
      EXPECT_EQ(status.error(), kInvalidFolder) << c.directory;
    }
  }
}

// Opening through root/link records the resolved real folder, so a request under either spelling
// resolves into it and is served. later/analysis-cache is opened before it exists; when it later
// appears as a link to outside, b.png is refused.
TEST(AllowCacheDirectoryTest, OpensTheCanonicalFolderSoThatLaterLinksNeverWidenTheScope) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  testing::write_text(root / "real/analysis-cache/a.png", "a");
  testing::write_text(root / "outside/b.png", "b");
  fs::create_directory_symlink(root / "real", root / "link");
  fs::create_directories(root / "later");

  AssetScope scope;
  ASSERT_TRUE(allow_cache_directory(scope, (root / "link/analysis-cache").string()).ok());
  ASSERT_TRUE(allow_cache_directory(scope, (root / "later/analysis-cache").string()).ok());
  EXPECT_EQ(serve_asset_request(scope, asset_uri(root / "real/analysis-cache/a.png")), file_answer("image/png", "a"));
  EXPECT_EQ(serve_asset_request(scope, asset_uri(root / "link/analysis-cache/a.png")), file_answer("image/png", "a"));

  // The folder opened before it existed turns out to be a link elsewhere.
  fs::create_directory_symlink(root / "outside", root / "later/analysis-cache");
  EXPECT_EQ(serve_asset_request(scope, asset_uri(root / "later/analysis-cache/b.png")), error_answer(403, kOutside));
}

TEST(AllowCacheDirectoryTest, AFolderThatCannotBeResolvedIsNotOpened) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  // A link to itself, so resolving any path beneath it fails with a loop error.
  fs::create_symlink(root / "loop", root / "loop");
  AssetScope scope;
  auto status = allow_cache_directory(scope, (root / "loop/analysis-cache").string());
  ASSERT_FALSE(status.ok());
  // The failure message is a fixed prefix, a colon and the system's error text.
  EXPECT_EQ(status.error(), "Không cấp được quyền đọc bộ nhớ đệm hình ảnh: Too many levels of symbolic links");
}

}  // namespace
}  // namespace clipmora

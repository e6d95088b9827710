/*
 * Tests the runtime scheme, which serves files from a ui folder stored in a UiDirCell, along with
 * the helpers it uses. content_type_for maps a file name's extension to a MIME type,
 * contains_dot_dot looks for ".." anywhere in a string, and runtime_error_response builds a
 * plain-text error. The fixture stores a ui folder holding a page, assets and links that lead
 * inside and outside it, and sends requests through serve_runtime_request. Names without a file
 * fall back to index.html, paths whose text could leave the folder get 400, and links leading out
 * get 404.
 */
#include "scheme/runtime_scheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scheme/scheme_answers.h"
#include "support/scheme_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::error_answer;
using testing::file_answer;

// The two text types served, plus the bodies of the 400 answer for a refused path and the 404
// answer for a missing or outside file.
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJavaScript = "text/javascript; charset=utf-8";
constexpr std::string_view kInvalidPath = "Đường dẫn tài nguyên không hợp lệ.";
constexpr std::string_view kNotFound = "Không tìm thấy tài nguyên bộ chạy.";

// Matching is case-sensitive and uses only the last extension: vendor.min.js gives JavaScript, but
// archive.tar.gz, page.htm, LOGO.PNG and app.Js fall to octet-stream. A lone leading dot is not an
// extension (".js"), while ".hidden.css" still maps to css.
TEST(ContentTypeTest, FollowsTheExtensionOfTheFileNameByteForByte) {
  struct Case {
    std::string name;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"app.js", "text/javascript; charset=utf-8"},
      {"chunk.mjs", "text/javascript; charset=utf-8"},
      {"site.css", "text/css; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"data.json", "application/json; charset=utf-8"},
      {"favicon.ico", "image/x-icon"},
      {"logo.png", "image/png"},
      {"photo.jpg", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"photo.webp", "image/webp"},
      {"icon.svg", "image/svg+xml"},
      {"font.woff", "font/woff"},
      {"font.woff2", "font/woff2"},
      {"vendor.min.js", "text/javascript; charset=utf-8"},
      {".hidden.css", "text/css; charset=utf-8"},
      {"page.htm", "application/octet-stream"},
      {"LOGO.PNG", "application/octet-stream"},
      {"app.Js", "application/octet-stream"},
      {".js", "application/octet-stream"},
      {"js", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {"weird.\xff", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name), c.type) << c.name;
}

// The match is on raw text, not path components, so a name such as a..b.js counts too; the runtime
// cases refuse it with 400.
TEST(ContainsDotDotTest, FindsTwoConsecutiveDotsAnywhere) {
  struct Case {
    std::string text;
    bool found;
  };
  const std::vector<Case> cases = {
      {"..", true},      {"../x", true},  {"a/../b", true}, {"a..b.js", true}, {"x/..", true},
      {"a.b.c", false},  {"./x", false},  {".", false},     {"", false},       {"a/.b/.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_dot_dot(c.text), c.found) << c.text;
}

// The status is passed through and the body is the message as given, with exactly one Content-Type
// header.
TEST(RuntimeErrorResponseTest, IsPlainTextWithOneHeader) {
  const SchemeResponse expected{
      500, {{"Content-Type", "text/plain; charset=utf-8"}}, "Không thể đọc trạng thái bộ chạy."};
  EXPECT_EQ(runtime_error_response(500, "Không thể đọc trạng thái bộ chạy."), expected);
}

// An active slot's ui folder, with files outside it that links point to.
class RuntimeSchemeTest : public ::testing::Test {
 protected:
  // LOGO.PNG checks that a served file with an unknown-case extension keeps octet-stream.
  // C:/win.ini really exists, so the 400 for that URI comes from the path's form, not its absence.
  // relative-escape.txt goes up from slots/a/ui to slots/secret.txt.
  void SetUp() override {
    testing::write_text(ui / "index.html", "<p>trang</p>");
    testing::write_text(ui / "assets/app.js", "app()");
    testing::write_text(ui / "LOGO.PNG", "png");
    testing::write_text(ui / "font.woff2", "woff2");
    testing::write_text(ui / "C:/win.ini", "drive");
    testing::write_text(folder / "slots/secret.txt", "bí mật");
    testing::write_text(folder / "private/key.txt", "khóa");
    fs::create_symlink(folder / "slots/secret.txt", ui / "escape.txt");
    fs::create_symlink("../../secret.txt", ui / "relative-escape.txt");
    fs::create_directory_symlink(folder / "private", ui / "private");
    fs::create_symlink("assets/app.js", ui / "inner.js");
    // The folder is stored only after its files and links exist.
    cell.store(ui);
  }

  SchemeResponse get(std::string_view uri) const { return serve_runtime_request(cell, uri); }

  testing::TempFolder folder;
  fs::path ui = folder / "slots/a/ui";
  UiDirCell cell;
};

TEST_F(RuntimeSchemeTest, ServesTheUiFolderWithItsFallbackAndRefusesPathsThatCouldLeaveIt) {
  struct Case {
    std::string uri;
    SchemeResponse answer;
  };
  // An empty path, "/" and unknown names, including the folder name assets with or without a
  // slash, fall back to index.html. Query, fragment, "./" and doubled slashes are ignored. "..",
  // an encoded slash, a backslash, drive prefixes and a NUL get 400, while links out get 404.
  const Case cases[] = {
      {"runtime://localhost/", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/index.html", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/./index.html", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/assets/app.js?v=3", file_answer(kJavaScript, "app()")},
      {"runtime://localhost/assets/app.js#top", file_answer(kJavaScript, "app()")},
      {"runtime://localhost//assets//app.js", file_answer(kJavaScript, "app()")},
      {"runtime://localhost/settings/profile", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/assets", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/assets/", file_answer(kHtml, "<p>trang</p>")},
      {"runtime://localhost/LOGO.PNG", file_answer("application/octet-stream", "png")},
      {"runtime://localhost/font.woff2", file_answer("font/woff2", "woff2")},
      {"runtime://localhost/inner.js", file_answer(kJavaScript, "app()")},
      {"runtime://localhost/../other.txt", error_answer(400, kInvalidPath)},
      {"runtime://localhost/a..b.js", error_answer(400, kInvalidPath)},
      {"runtime://localhost/assets%2Fapp.js", error_answer(400, kInvalidPath)},
      {"runtime://localhost/assets\\app.js", error_answer(400, kInvalidPath)},
      {"runtime://localhost/C:/win.ini", error_answer(400, kInvalidPath)},
      {"runtime://localhost/c:win.ini", error_answer(400, kInvalidPath)},
      {"runtime://localhost/index.html\0.js"s, error_answer(400, kInvalidPath)},
      {"runtime://localhost/escape.txt", error_answer(404, kNotFound)},
      {"runtime://localhost/relative-escape.txt", error_answer(404, kNotFound)},
      {"runtime://localhost/private/key.txt", error_answer(404, kNotFound)},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.uri), c.answer) << c.uri;
}

// The fallback needs index.html. Without it, unknown names and the root give 404, while real files
// are still served.
TEST_F(RuntimeSchemeTest, WithoutAnEntryPageANameWithoutAFileIsNotFound) {
  fs::remove(ui / "index.html");
  EXPECT_EQ(get("runtime://localhost/settings/profile"), error_answer(404, kNotFound));
  EXPECT_EQ(get("runtime://localhost/"), error_answer(404, kNotFound));
  EXPECT_EQ(get("runtime://localhost/assets/app.js"), file_answer(kJavaScript, "app()"));
}

// The entry page is checked like any other file, so both the root and the fallback refuse it when
// it links out.
TEST_F(RuntimeSchemeTest, AnEntryPageThatLeadsOutOfTheFolderIsNotServed) {
  fs::remove(ui / "index.html");
  fs::create_symlink(folder / "slots/secret.txt", ui / "index.html");
  EXPECT_EQ(get("runtime://localhost/"), error_answer(404, kNotFound));
  EXPECT_EQ(get("runtime://localhost/no/such/page"), error_answer(404, kNotFound));
}

// The stored path leads through a link, yet files inside are served and links out are still
// refused, so containment is measured against the folder the link resolves to.
TEST_F(RuntimeSchemeTest, AUiFolderReachedThroughALinkIsServed) {
  fs::create_directory_symlink(folder / "slots/a", folder / "active");
  UiDirCell linked;
  linked.store(folder / "active/ui");
  EXPECT_EQ(serve_runtime_request(linked, "runtime://localhost/assets/app.js"), file_answer(kJavaScript, "app()"));
  EXPECT_EQ(serve_runtime_request(linked, "runtime://localhost/escape.txt"), error_answer(404, kNotFound));
}

// An empty cell gives the invalid-path 400, not a 404.
TEST(RuntimeSchemeBeforeSetupTest, NothingIsServedUntilTheFolderIsStored) {
  UiDirCell empty;
  EXPECT_EQ(serve_runtime_request(empty, "runtime://localhost/index.html"),
            error_answer(400, "Đường dẫn tài nguyên không hợp lệ."));
}

}  // namespace
}  // namespace clipmora

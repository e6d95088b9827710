/*
 * Runs run_shell with a desktop callback that keeps the AppDefinition and AppConfiguration it is
 * given and returns 7, so each test can inspect or drive what the shell hands over. XDG_DATA_HOME
 * is pointed into a temporary folder before each run, so the data folder is that folder joined
 * with the application identifier. Tests then call the definition's initial_state, setup and
 * scheme handlers themselves. They check the window configuration, the order and behaviour of the
 * runtime and asset schemes, the asset scope over the analysis cache, and how deployment.json sets
 * the update server.
 */
#include "startup/shell_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread_pool.h"
#include "scheme/asset_scope.h"
#include "support/fake_app.h"
#include "support/scheme_bodies.h"
#include "support/test_bundles.h"
#include "testing/temp_folder.h"
#include "updater/update_client.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

// What run_shell handed to the desktop.
struct Handed {
  // Both stay empty unless run_shell reaches the desktop, so value() in a test fails when the
  // desktop was never called.
  std::optional<AppDefinition> definition;
  std::optional<AppConfiguration> configuration;
};

// run_shell with a desktop that keeps what it is given and ends at once with
// status 7, the application data folder under `data_home`.
Handed run_with_recording_desktop(const fs::path& data_home) {
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  Handed handed;
  const int code = run_shell([&](AppDefinition definition, AppConfiguration configuration) {
    handed.definition = std::move(definition);
    handed.configuration = std::move(configuration);
    return 7;
  });
  // run_shell must return the desktop's own status unchanged.
  EXPECT_EQ(code, 7);
  return handed;
}

TEST(ShellRunTest, TheConfigurationIsTheShellsIdentityWindowPolicyAndLoadingPage) {
  TempFolder root;
  const auto configuration = run_with_recording_desktop(root.path()).configuration.value();
  EXPECT_EQ(configuration.product_name, "Clipmora");
  EXPECT_EQ(configuration.version, "0.2.0");
  EXPECT_EQ(configuration.identifier, "com.tevanor.clipmora");
  EXPECT_EQ(configuration.authors, "Tevanor");
  EXPECT_EQ(configuration.description, "Vỏ tối thiểu của Clipmora: cửa sổ, khe A/B, động cơ và cập nhật");
  const WindowConfiguration& window = configuration.window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Clipmora");
  // The four sizes form one vector so a mismatch prints all of them together.
  EXPECT_EQ(std::vector<int>({window.width, window.height, window.min_width, window.min_height}),
            std::vector<int>({1440, 900, 1080, 700}));
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.file_drop);
  EXPECT_FALSE(window.zoom_hotkeys);
  EXPECT_FALSE(window.developer_tools);
  EXPECT_EQ(configuration.content_security_policy,
            "default-src 'self'; img-src 'self' asset: http://asset.localhost; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' ipc: http://ipc.localhost");
  const std::string& page = configuration.loading_page_html;
  // The loading page must declare the language, the UTF-8 charset, the viewport and the title, and
  // show the loading text.
  for (const std::string part : {"<html lang=\"vi\">", "<meta charset=\"UTF-8\"",
                                 "content=\"width=device-width, initial-scale=1.0\"", "<title>Clipmora</title>",
                                 "<p>Đang nạp giao diện ứng dụng…</p>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // It must also be plain markup, with no script, style, image or link tag.
  for (const std::string absent : {"<script", "<style", "<img", "<link"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  // The window icon must begin with the PNG file signature.
  EXPECT_TRUE(configuration.window_icon_png.starts_with("\x89PNG\r\n\x1a\n"));
}

TEST(ShellRunTest, TheSchemesComeFirstAndServeNothingOfASlotBeforeTheSetup) {
  TempFolder root;
  auto definition = run_with_recording_desktop(root.path()).definition.value();
  // Exactly two schemes, runtime then asset; the tests below reach each handler by this index.
  ASSERT_EQ(definition.schemes.size(), 2u);
  EXPECT_EQ(definition.schemes[0].name, "runtime");
  EXPECT_EQ(definition.schemes[1].name, "asset");
  EXPECT_FALSE(definition.schemes[0].opens_files) << "the page's own files would wait behind its images";
  EXPECT_TRUE(definition.schemes[1].opens_files) << "the asset scheme's open files would be unbounded";
  EXPECT_TRUE(definition.dialogs);
  EXPECT_TRUE(definition.setup && definition.command_handler && definition.run_event_handler);

  // Before setup the runtime scheme has no slot to serve, so even the index page is refused with
  // 400 and an error text.
  const auto before_setup = definition.schemes[0].handler("runtime://localhost/index.html");
  EXPECT_EQ(before_setup.status, 400);
  EXPECT_EQ(body_bytes(before_setup), "Đường dẫn tài nguyên không hợp lệ.");
}

TEST(ShellRunTest, TheDataFoldersAnalysisCacheIsReadableFromTheStartAndNothingElse) {
  TempFolder root;
  auto definition = run_with_recording_desktop(root.path()).definition.value();
  const fs::path data = root / "com.tevanor.clipmora";
  write_text(data / "analysis-cache" / "nguồn" / "khung.jpg", "JPEG");
  // A sibling whose name only begins with analysis-cache lies outside the scope, so its image must
  // be refused with 403; the scope compares whole folder names, not string prefixes.
  write_text(data / "analysis-cache2" / "khung.jpg", "JPEG");
  ManagedState state;
  // initial_state alone registers the thread pool and the asset scope, before any setup runs.
  definition.initial_state(state);
  EXPECT_NE(state.find<GrowingThreadPool>(), nullptr);
  EXPECT_NE(state.find<AssetScope>(), nullptr);

  const auto& asset = definition.schemes[1].handler;
  const auto inside = asset("asset://localhost/" + (data / "analysis-cache" / "nguồn" / "khung.jpg").string());
  EXPECT_EQ(inside.status, 200);
  EXPECT_EQ(body_bytes(inside), "JPEG");
  EXPECT_EQ(asset("asset://localhost/" + (data / "analysis-cache2" / "khung.jpg").string()).status, 403);
}

// The data folder's own analysis cache is configuration: whatever stands in
// its place, however the data folder's path is written, the start goes on to
// the slot's page, and the cache is readable wherever it really is.
TEST(ShellRunTest, TheStartGoesOnToThePageWhateverStandsInTheDataFoldersCache) {
  using Prepare = std::function<void(const fs::path& root, const fs::path& cache)>;
  // Puts the test image under the nguồn subfolder of the given folder.
  const auto image = [](const fs::path& folder) { write_text(folder / "nguồn" / "khung.jpg", "JPEG"); };
  struct Case {
    std::string name;
    std::string data_home;  // below the test's folder, as XDG_DATA_HOME names it
    Prepare prepare;        // makes <data>/analysis-cache
    int image_status;       // of <data>/analysis-cache/nguồn/khung.jpg, through the path as written
  };
  // A broken link and a self-link give 404 for the image rather than 403, so the cache path stays
  // inside the scope. In every case the setup must still reach the slot's page.
  const std::vector<Case> cases = {
      {"a folder", "home", [&](const fs::path&, const fs::path& cache) { image(cache); }, 200},
      {"a link to a cache moved to another disk", "home",
       [&](const fs::path& root, const fs::path& cache) {
         // The image lives outside the data folder and the cache is a directory link to it; the
         // request names the link's path.
         image(root / "disk" / "cache");
         fs::create_directories(cache.parent_path());
         fs::create_directory_symlink(root / "disk" / "cache", cache);
       },
       200},
      {"a link that leads nowhere", "home",
       [](const fs::path& root, const fs::path& cache) {
         fs::create_directories(cache.parent_path());
         fs::create_directory_symlink(root / "disk" / "gone", cache);
       },
       404},
      {"a link to itself", "home",
       [](const fs::path&, const fs::path& cache) {
         fs::create_directories(cache.parent_path());
         // A link naming itself can never resolve and loops on every lookup.
         fs::create_symlink(cache, cache);
       },
       404},
      {"a data folder written with \".\"", "home/./share", [&](const fs::path&, const fs::path& cache) { image(cache); },
       200},
      {"a data folder written with \"..\"", "home/x/../share",
       [&](const fs::path& root, const fs::path& cache) {
         // The x folder must exist for the path through .. to resolve on disk.
         fs::create_directories(root / "home" / "x");
         image(cache);
       },
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    // The data folder path as written, with any . or .. left in it.
    const fs::path data = root / c.data_home / "com.tevanor.clipmora";
    const fs::path cache = data / "analysis-cache";
    write_bundle(root / "bin" / "bundle-bootstrap", "1.0.0", "<p>giao diện</p>");
    // A real image outside the cache that must stay refused with 403 in every case.
    write_text(root / "disk" / "khác.jpg", "JPEG");
    c.prepare(root.path(), cache);
    ::setenv("XDG_DATA_HOME", (root / c.data_home).c_str(), 1);

    const int code = run_shell([&](AppDefinition definition, AppConfiguration) {
      // AppFolders receive the data path exactly as written, so setup and the asset scope see the
      // same spelling that XDG_DATA_HOME produced.
      FakeApp app(AppFolders{data, data, root / "bin"});
      definition.initial_state(app.state());
      const auto setup = definition.setup(app);
      EXPECT_TRUE(setup.ok()) << setup.error();
      EXPECT_EQ(app.navigations, std::vector<std::string>{"main runtime://localhost/index.html"});
      const auto page = definition.schemes[0].handler("runtime://localhost/index.html");
      EXPECT_EQ(page.status, 200);
      EXPECT_EQ(body_bytes(page), "<p>giao diện</p>");

      const auto& asset = definition.schemes[1].handler;
      const auto cached = asset("asset://localhost/" + (cache / "nguồn" / "khung.jpg").string());
      // The body is printed on failure, so a refusal shows its reason.
      EXPECT_EQ(cached.status, c.image_status) << body_bytes(cached);
      if (c.image_status == 200) EXPECT_EQ(body_bytes(cached), "JPEG");
      EXPECT_EQ(asset("asset://localhost/" + (root / "disk" / "khác.jpg").string()).status, 403);
      return 7;
    });
    EXPECT_EQ(code, 7) << "the start ended before the application";
  }
}

// deployment.json of the data folder is read as the shell starts, and its
// update server is what the update commands use. Without the file, and with
// a file that cannot be used, the built-in values stay in force; such a
// file says why on standard error.
TEST(ShellRunTest, TheUpdateServerIsReadFromTheDataFolderAsTheShellStarts) {
  // The settings expected when deployment.json names a server and one download host.
  UpdateServerSettings named;
  named.update_base_url = "https://cap-nhat.example.vn";
  named.allowed_download_hosts = {"tai.example.vn"};
  struct Case {
    std::string name;
    std::function<void(const fs::path& file)> prepare;
    UpdateServerSettings expected;
    std::string error_start;  // of what goes to standard error; empty: nothing
  };
  // A member of the wrong type and a truncated file both count as a broken file, and a folder in
  // the file's place as an unreadable one. Each keeps the built-in settings. Only the start of the
  // message is fixed, because the rest carries the parser or system detail.
  const std::vector<Case> cases = {
      {"no file", [](const fs::path&) {}, UpdateServerSettings{}, ""},
      {"a file that names a server beside the engine's own members",
       [](const fs::path& file) {
         // keyProtectionFolder is not an update setting; it must be skipped without an error,
         // beside the two members that are read.
         write_text(file, R"({"updateBaseUrl": "https://cap-nhat.example.vn", "allowedDownloadHosts": )"
                          R"(["tai.example.vn"], "keyProtectionFolder": "/khoa"})");
       },
       named, ""},
      {"a member of the wrong kind", [](const fs::path& file) { write_text(file, R"({"updateBaseUrl": 1})"); },
       UpdateServerSettings{}, "Thiết lập triển khai bị lỗi: invalid type"},
      {"a file cut short", [](const fs::path& file) { write_text(file, R"({"updateBaseUrl": ")"); },
       UpdateServerSettings{}, "Thiết lập triển khai bị lỗi: "},
      {"a folder in its place", [](const fs::path& file) { fs::create_directories(file); }, UpdateServerSettings{},
       "Không đọc được thiết lập triển khai: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const fs::path data = root / "com.tevanor.clipmora";
    fs::create_directories(data);
    c.prepare(data / "deployment.json");

    ::testing::internal::CaptureStderr();
    // The file is read during this call, so standard error is captured around it alone.
    auto definition = run_with_recording_desktop(root.path()).definition;
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(definition.has_value());
    ManagedState state;
    definition->initial_state(state);
    auto server = state.find<UpdateServerSettings>();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(*server, c.expected);
    if (c.error_start.empty()) {
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_TRUE(errors.starts_with(c.error_start)) << errors;
      // The message must be one line: it ends with a line feed and contains no other.
      EXPECT_TRUE(errors.ends_with("\n") && errors.find('\n') == errors.size() - 1) << errors;
    }
  }
}

}  // namespace
}  // namespace clipmora::testing

/*
 * Exercises setup_runtime and on_run_event against a FakeApp whose folders sit under one temporary
 * root. A first start copies the bootstrap bundle into slot a and saves state.json. It then
 * registers ShellState and EngineBridge in the app state, points the main window at the runtime
 * scheme and lets the UiDirCell serve the slot's page. The engine starts only on the first
 * request, and the exit event stops it and fails requests still waiting. Failure tests check which
 * of these steps had already happened.
 */
#include "startup/runtime_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_bridge.h"
#include "scheme/runtime_scheme.h"
#include "slots/bundle_folders.h"
#include "slots/runtime_status.h"
#include "slots/shell_state.h"
#include "startup/shell_run.h"
#include "support/fake_app.h"
#include "support/fake_engine_records.h"
#include "support/scheme_bodies.h"
#include "support/test_bundles.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

// A shell installed in <root>/bin, its bootstrap bundle beside it (version
// 2.0.0, the stand-in engine program), its data in <root>/data.
class RuntimeSetupTest : public ::testing::Test {
 protected:
  // Writes the bootstrap bundle, then swaps its engine program for a symlink to the program at
  // CLIPMORA_FAKE_ENGINE_PATH, whose records the tests read from the data folder; the removal
  // comes first because create_symlink fails when the name already exists.
  void SetUp() override {
    write_bundle(bootstrap(), "2.0.0", "<p>giao diện khởi đầu</p>");
    fs::remove(bootstrap() / kBundleEngineProgram);
    fs::create_symlink(CLIPMORA_FAKE_ENGINE_PATH, bootstrap() / kBundleEngineProgram);
  }

  fs::path bootstrap() const { return root / "bin" / "bundle-bootstrap"; }
  fs::path bundles() const { return root / "data" / "bundles"; }

  TempFolder root;
  // Data and configuration share root/data, so the engine's arguments below expect that path
  // twice.
  FakeApp app{AppFolders{root / "data", root / "data", root / "bin"}};
  UiDirCell ui;
};

TEST_F(RuntimeSetupTest, AFirstStartSeedsSlotAServesItsInterfaceAndPointsTheMainWindowThere) {
  ASSERT_TRUE(setup_runtime(app, ui).ok());

  EXPECT_EQ(bundle_page(bundles() / "slots" / "a"), "<p>giao diện khởi đầu</p>");
  EXPECT_EQ(file_text(bundles() / "state.json"),
            "{\n  \"activeSlot\": \"a\",\n  \"lastKnownGoodSlot\": \"a\",\n  \"runtimeVersion\": \"2.0.0\",\n"
            "  \"lastKnownGoodVersion\": \"2.0.0\",\n  \"pendingHealthCheck\": false,\n  \"bootAttempted\": false\n}");
  // Exactly one navigation, of the window labelled main, to the slot's index page.
  EXPECT_EQ(app.navigations, std::vector<std::string>{"main runtime://localhost/index.html"});
  const auto page = serve_runtime_request(ui, "runtime://localhost/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(body_bytes(page), "<p>giao diện khởi đầu</p>");

  auto shell = app.state().find<ShellState>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(runtime_status_to_json(snapshot_runtime_status(*shell)),
            R"({"shellVersion":"0.2.0","runtimeVersion":"2.0.0","activeSlot":"a","pendingHealthCheck":false,)"
            R"("developmentMode":false})");
}

TEST_F(RuntimeSetupTest, TheEngineStartsOnTheFirstRequestFromTheActiveSlotWithTheApplicationsFolders) {
  ASSERT_TRUE(setup_runtime(app, ui).ok());
  auto bridge = app.state().find<EngineBridge>();
  ASSERT_NE(bridge, nullptr);
  // No records before a request shows that setup registers the bridge without starting the engine.
  EXPECT_TRUE(read_fake_engine_records(root / "data").empty()) << "the engine started before any request";

  auto answer = request_engine_and_wait(*bridge, "echo", "xin chào");
  ASSERT_TRUE(answer.ok()) << answer.error();
  shutdown_engine(*bridge);
  const auto records = read_fake_engine_records(root / "data");
  ASSERT_EQ(records.size(), 1u);
  const std::string data = (root / "data").string();
  const std::string slot = (bundles() / "slots" / "a").string();
  // The scripts and sfx folders come from slot a, where the bundle was copied, not from the
  // bootstrap folder.
  EXPECT_EQ(records[0].arguments, (std::vector<std::string>{"--data-dir", data, "--config-dir", data, "--scripts-dir",
                                                            slot + "/engine/scripts", "--sfx-dir",
                                                            slot + "/engine/sfx"}));
}

TEST_F(RuntimeSetupTest, WithoutAMainWindowTheStartEndsAfterTheStateWasSaved) {
  app.has_main_window = false;
  EXPECT_EQ(setup_runtime(app, ui).error(), "Không tìm thấy cửa sổ chính.");
  // The window is looked up only after the state was saved, so the state file exists though
  // nothing navigated.
  EXPECT_TRUE(fs::exists(bundles() / "state.json"));
  EXPECT_TRUE(app.navigations.empty());
}

TEST_F(RuntimeSetupTest, ABootstrapBundleWithoutTheEngineEndsTheStartWithoutTouchingASlot) {
  fs::remove(bootstrap() / kBundleEngineProgram);
  EXPECT_EQ(setup_runtime(app, ui).error(),
            "Gói chạy không hợp lệ: thiếu " + (bootstrap() / kBundleEngineProgram).string());
  // The engine program is checked before anything is seeded: no state file, no slot interface, the
  // runtime scheme still answers 400, and nothing is registered.
  EXPECT_FALSE(fs::exists(bundles() / "state.json"));
  EXPECT_FALSE(fs::exists(bundles() / "slots" / "a" / "ui"));
  EXPECT_EQ(serve_runtime_request(ui, "runtime://localhost/index.html").status, 400);
  EXPECT_EQ(app.state().find<EngineBridge>(), nullptr);
  EXPECT_EQ(app.state().find<ShellState>(), nullptr);
}

TEST_F(RuntimeSetupTest, TheExitEventStopsTheEngineAndFailsWhatStillWaits) {
  ASSERT_TRUE(setup_runtime(app, ui).ok());
  auto bridge = app.state().find<EngineBridge>();
  std::promise<Result<JsonValue>> outcome;
  // A request the engine never answers, so its callback can only be fired by the exit.
  request_engine(*bridge, "never", nullptr, std::nullopt,
                 [&](Result<JsonValue> answer) { outcome.set_value(std::move(answer)); });
  auto answer = outcome.get_future();

  // Another run event leaves the engine serving.
  on_run_event(app, RunEvent::ready);
  // A pid answer that matches the recorded pid shows the same engine process kept serving after
  // the ready event.
  auto pid = request_engine_and_wait(*bridge, "pid", nullptr);
  ASSERT_TRUE(pid.ok()) << pid.error();
  const int engine = read_fake_engine_records(root / "data").at(0).pid;
  EXPECT_EQ(*pid, JsonValue(engine));
  // A zero-length wait shows the first request is still pending.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  on_run_event(app, RunEvent::exit);
  ASSERT_EQ(answer.wait_for(testing::kPatience), std::future_status::ready);
  EXPECT_EQ(answer.get().error(), "Ứng dụng đang tắt.");
  // Polls until the process's /proc entry is gone, which shows the engine process itself ended,
  // not only the bridge.
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(engine)); }))
      << "the engine outlived the exit";
}

TEST(ExitWithoutSetupTest, AnExitBeforeTheSetupRegisteredABridgeDoesNothing) {
  TempFolder root;
  FakeApp app{AppFolders{root / "data", root / "data", root / "bin"}};
  // With no bridge registered the exit has nothing to stop and must not register one.
  on_run_event(app, RunEvent::exit);
  EXPECT_EQ(app.state().find<EngineBridge>(), nullptr);
}

}  // namespace
}  // namespace clipmora::testing

/*
 * Drives the shell's command handler through a fake app: each test builds an invocation, passes it
 * to handle_command and waits for the answer the app records. It then checks the answer's JSON
 * text or error text and, where the engine is involved, the request lines the fake engine logged
 * in the data folder. CommandsTest seeds runtime slot a from a bootstrap bundle whose engine
 * program is a link to the fake engine. It then registers the engine bridge, shell state, asset
 * scope and thread pool, and TearDown shuts the engine down. UpdateCommandsTest also registers
 * update server settings, the updater gate and task cancellation, and publishes manifests to a
 * loopback server.
 */
#include "commands/shell_commands.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_bridge.h"
#include "commands/task_cancellation.h"
#include "platform/thread_pool.h"
#include "scheme/asset_scheme.h"
#include "scheme/asset_scope.h"
#include "slots/boot_slot.h"
#include "slots/bundle_folders.h"
#include "slots/runtime_status.h"
#include "slots/shell_state.h"
#include "support/fake_app.h"
#include "support/fake_engine_records.h"
#include "support/scheme_bodies.h"
#include "support/test_bundles.h"
#include "support/update_server_fixture.h"
#include "testing/file_contents.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"
#include "updater/update_client.h"
#include "updater/updater_gate.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

// A shell after its setup: slot a seeded from a bootstrap bundle of version
// 1.4.0 whose engine is the stand-in program, the shell state, the engine
// bridge, the asset scope and the task threads registered.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bundle(root / "bootstrap", "1.4.0", "<p>giao diện</p>");
    // The bundle's own engine program is replaced by a symbolic link, so the bridge starts the
    // fake engine from the slot's folder.
    fs::remove(root / "bootstrap" / kBundleEngineProgram);
    fs::create_symlink(CLIPMORA_FAKE_ENGINE_PATH, root / "bootstrap" / kBundleEngineProgram);
    // "0.2.0" becomes the shell version in every runtime status below, and the bundle's "1.4.0"
    // becomes the runtime version.
    auto prepared = prepare_runtime_slots(root / "bootstrap", app.folders().data / "bundles", "0.2.0");
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    const fs::path slot = prepared->active_slot_folder;
    // The engine runs from the active slot's folder with the app's data folder, so the fake
    // engine's records land in app.folders().data, where engine_lines reads them.
    app.state().manage(new_engine_bridge(EnginePaths{slot / kBundleEngineProgram, app.folders().data,
                                                     app.folders().config, slot / "engine" / "scripts",
                                                     slot / "engine" / "sfx"}));
    shell = std::make_shared<ShellState>(std::move(prepared->store), runtime_status_of_state(prepared->store));
    app.state().manage(shell);
    app.state().manage(assets);
    app.state().manage(std::make_shared<GrowingThreadPool>());
  }

  void TearDown() override {
    // Shuts the engine process down after each test. If SetUp stopped before registering a bridge,
    // nothing is done.
    if (auto bridge = app.state().find<EngineBridge>()) shutdown_engine(*bridge);
  }

  // Invokes the command and waits for its answer: its JSON text, or its error.
  Result<std::string> call(const std::string& command, JsonValue args) {
    // app.invocation fills `number`, the key wait_for_answer uses to find this invocation's
    // answer.
    std::uint64_t number = 0;
    auto invocation = app.invocation(command, std::move(args), &number);
    // EXPECT rather than ASSERT: a command the handler does not claim is reported, and the wait
    // below then ends as "no answer".
    EXPECT_TRUE(handle_command(app, invocation)) << command;
    auto answer = app.wait_for_answer(number);
    // An invocation never answered becomes the error "no answer", so a test comparing error() sees
    // that text.
    if (!answer) return fail("no answer");
    return *answer;
  }

  // Every request line the stand-in engines read, in order.
  std::vector<std::string> engine_lines() const {
    std::vector<std::string> lines;
    // One record per started engine, in start order, so the lines of a restarted engine follow
    // those of the one before it.
    for (const auto& record : read_fake_engine_records(app.folders().data)) {
      lines.insert(lines.end(), record.lines.begin(), record.lines.end());
    }
    return lines;
  }

  TempFolder root;
  FakeApp app{AppFolders{root / "data", root / "data", root / "bin"}};
  std::shared_ptr<ShellState> shell;
  std::shared_ptr<AssetScope> assets = std::make_shared<AssetScope>();
};

TEST_F(CommandsTest, NamesOtherThanTheSixAreLeftToTheDesktop) {
  // A suffix, another name, the empty name and a change of case all make handle_command return
  // false.
  for (const std::string name : {"get_runtime_status_x", "app_name", "", "Engine_call"}) {
    auto invocation = app.invocation(name, JsonValue::object());
    EXPECT_FALSE(handle_command(app, invocation)) << name;
  }
}

TEST_F(CommandsTest, TheRuntimeStatusIsAnsweredWithItsMembersInTheirOrder) {
  // The whole text is compared, so the order of the members is checked as well as their values.
  EXPECT_EQ(call("get_runtime_status", nullptr).value(),
            R"({"shellVersion":"0.2.0","runtimeVersion":"1.4.0","activeSlot":"a","pendingHealthCheck":false,)"
            R"("developmentMode":false})");
}

TEST_F(CommandsTest, MarkingTheRuntimeHealthyConfirmsAnInstalledSlotOnDiskAndInTheStatus) {
  // As after a hot install into slot b and the restart into it.
  shell->with_store([](RuntimeStore& store) {
    PersistedState next = *store.state;
    next.active_slot = Slot::b;
    next.runtime_version = "1.5.0";
    next.pending_health_check = true;
    next.boot_attempted = true;
    ASSERT_TRUE(commit_persisted_state(store, next).ok());
  });
  shell->with_status([](RuntimeStatus& status) {
    status.active_slot = "b";
    status.runtime_version = "1.5.0";
    status.pending_health_check = true;
  });

  EXPECT_EQ(call("mark_runtime_healthy", JsonValue::object()).value(),
            R"({"shellVersion":"0.2.0","runtimeVersion":"1.5.0","activeSlot":"b","pendingHealthCheck":false,)"
            R"("developmentMode":false})");
  // On disk, slot b and 1.5.0 also become the last known good, and both the pending health check
  // and boot attempted are cleared.
  EXPECT_EQ(file_text(app.folders().data / "bundles" / "state.json"),
            "{\n  \"activeSlot\": \"b\",\n  \"lastKnownGoodSlot\": \"b\",\n  \"runtimeVersion\": \"1.5.0\",\n"
            "  \"lastKnownGoodVersion\": \"1.5.0\",\n  \"pendingHealthCheck\": false,\n  \"bootAttempted\": false\n}");
  EXPECT_EQ(call("get_runtime_status", nullptr).value(),
            R"({"shellVersion":"0.2.0","runtimeVersion":"1.5.0","activeSlot":"b","pendingHealthCheck":false,)"
            R"("developmentMode":false})");
}

TEST_F(CommandsTest, AnOpenedCacheFolderIsReadableThroughTheAssetScheme) {
  const fs::path cache = root / "lưu trữ" / "analysis-cache";
  write_text(cache / "khung.png", "PNG");
  const std::string asset = "asset://localhost/" + cache.string() + "/khung.png";
  // Before the folder is allowed, the asset scheme refuses the request with 403.
  EXPECT_EQ(serve_asset_request(*assets, asset).status, 403);

  // Allowing the folder answers JSON null, and the same URL is then served with the file's bytes.
  EXPECT_EQ(call("allow_cache_directory", {{"directory", cache.string()}}).value(), "null");
  const auto served = serve_asset_request(*assets, asset);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(body_bytes(served), "PNG");

  // A folder with another last name and a relative path are both refused, with the same message.
  EXPECT_EQ(call("allow_cache_directory", {{"directory", (root / "cache").string()}}).error(),
            "Thư mục bộ nhớ đệm không hợp lệ.");
  EXPECT_EQ(call("allow_cache_directory", {{"directory", "analysis-cache"}}).error(),
            "Thư mục bộ nhớ đệm không hợp lệ.");
}

TEST_F(CommandsTest, AnEngineCallReachesTheEngineAndItsEventsReachThePageBeforeItsAnswer) {
  std::uint64_t number = 0;
  // "__CHANNEL__:4" names page channel 4, where the engine's events for this call are sent.
  auto invocation = app.invocation(
      "engine_call", {{"method", "events"}, {"params", {{{"stage", "a"}}, {{"stage", "b"}}}}, {"events", "__CHANNEL__:4"}},
      &number);
  ASSERT_TRUE(handle_command(app, invocation));
  auto answer = app.wait_for_answer(number);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), R"("done")");

  auto messages = app.page_messages();
  // Two events and then the answer, in that order: the answer's message is the last of the three.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].channel, 4u);
  EXPECT_EQ(messages[0].text.value(), R"({"stage":"a"})");
  EXPECT_EQ(messages[1].text.value(), R"({"stage":"b"})");
  EXPECT_EQ(messages[2].answer_of, number);
  // The engine read exactly one line, with id 1 and the params as given.
  EXPECT_EQ(engine_lines(),
            std::vector<std::string>{R"({"id":1,"method":"events","params":[{"stage":"a"},{"stage":"b"}]})"});
}

TEST_F(CommandsTest, TheEnginesErrorIsTheCommandsError) {
  // exit makes the fake engine quit without answering, so the call fails with the stopped-engine
  // message. The echo that follows still succeeds, so a later call gets a working engine again.
  EXPECT_EQ(call("engine_call", {{"method", "exit"}, {"params", nullptr}, {"events", "__CHANNEL__:1"}}).error(),
            "Động cơ đã dừng bất ngờ. Lệnh tiếp theo sẽ tự khởi động lại động cơ.");
  // The members come back with a before b, not in the order they were sent.
  EXPECT_EQ(call("engine_call", {{"method", "echo"}, {"params", {{"b", 2}, {"a", 1}}}, {"events", "__CHANNEL__:2"}})
                .value(),
            R"({"a":1,"b":2})");
}

// The page calls the engine 2,000 times while the engine is stopped by
// SIGSTOP, far more than its input holds: no call holds a thread while it
// waits, and each is answered once the engine resumes.
TEST_F(CommandsTest, EngineCallsWaitingOnAStoppedEngineHoldNoThreadAndAreAnsweredWhenItResumes) {
  auto pid = call("engine_call", {{"method", "pid"}, {"params", nullptr}, {"events", "__CHANNEL__:1"}});
  ASSERT_TRUE(pid.ok()) << pid.error();
  // The pid answer is the JSON text of a number, so stoi reads it directly.
  const int engine = std::stoi(*pid);
  // SIGSTOP freezes the engine, so it reads no more lines and its input pipe fills.
  ASSERT_EQ(::kill(engine, SIGSTOP), 0);

  constexpr int kCalls = 2000;
  // Padding each param with 100 characters makes every request line longer than 100 bytes, so the
  // 2,000 lines pass 200 KB.
  const auto padded = [](int i) { return std::to_string(i) + "/" + std::string(100, 'p'); };
  std::vector<std::uint64_t> numbers(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    auto invocation = app.invocation(
        "engine_call", {{"method", "echo"}, {"params", padded(i)}, {"events", "__CHANNEL__:2"}}, &numbers[i]);
    ASSERT_TRUE(handle_command(app, invocation));
  }
  // eventually retries the check: at least one thread must be blocked writing into the full pipe,
  // proving the calls really reached the engine's input.
  EXPECT_TRUE(eventually([] { return a_thread_waits_in_write(getpid()); }))
      << "no call's line ever waited for room in the engine's input";
  // Fewer than 100 threads while 2,000 calls wait shows that waiting calls are not each parked on
  // a thread of their own.
  EXPECT_LT(thread_count(getpid()), 100u) << "threads while 2,000 engine calls wait";

  ASSERT_EQ(::kill(engine, SIGCONT), 0);
  // Each answer is matched by its number and its echoed text, so every call got its own answer
  // after SIGCONT.
  for (int i = 0; i < kCalls; ++i) {
    auto answer = app.wait_for_answer(numbers[i]);
    ASSERT_TRUE(answer.has_value()) << "call " << i << " was not answered";
    ASSERT_EQ(answer->value(), "\"" + padded(i) + "\"");
  }
}

TEST_F(CommandsTest, ArgumentsMissingOrOfTheWrongKindRefuseTheCommandBeforeItRuns) {
  struct Case {
    std::string command;
    JsonValue args;
    std::string error;
  };
  // Each missing or mistyped argument has its own message; "kênh 1" is not a "__CHANNEL__:" value,
  // so events fails its type check.
  const std::vector<Case> cases = {
      {"engine_call", {{"params", nullptr}, {"events", "__CHANNEL__:1"}}, "Lệnh engine_call thiếu tham số method."},
      {"engine_call", {{"method", "echo"}, {"events", "__CHANNEL__:1"}}, "Lệnh engine_call thiếu tham số params."},
      {"engine_call", {{"method", "echo"}, {"params", 1}}, "Lệnh engine_call thiếu tham số events."},
      {"engine_call", {{"method", 7}, {"params", 1}, {"events", "__CHANNEL__:1"}},
       "Tham số method của lệnh engine_call không đúng kiểu."},
      {"engine_call", {{"method", "echo"}, {"params", 1}, {"events", "kênh 1"}},
       "Tham số events của lệnh engine_call không đúng kiểu."},
      {"allow_cache_directory", JsonValue::object(), "Lệnh allow_cache_directory thiếu tham số directory."},
      {"allow_cache_directory", {{"directory", nullptr}}, "Tham số directory của lệnh allow_cache_directory không đúng kiểu."},
  };
  // Each failure message names its arguments, so a mismatch shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.args;
  // No refused call reached the engine: it read no line at all.
  EXPECT_TRUE(engine_lines().empty());
}

TEST(CommandsBeforeSetupTest, CommandsThatNeedTheShellsStateAreRefusedUntilItIsRegistered) {
  TempFolder root;
  FakeApp app{AppFolders{root / "data", root / "data", root / "bin"}};
  // handle_command claims all six commands, but each is answered with a not-ready error naming it,
  // because nothing was registered in the app's state.
  const std::vector<std::pair<std::string, JsonValue>> calls = {
      {"get_runtime_status", nullptr},
      {"mark_runtime_healthy", nullptr},
      {"allow_cache_directory", {{"directory", (root / "analysis-cache").string()}}},
      {"engine_call", {{"method", "get_app_info"}, {"params", nullptr}, {"events", "__CHANNEL__:1"}}},
      {"check_for_update", nullptr},
      {"install_update", {{"expectedVersion", "1.5.0"}, {"progress", "__CHANNEL__:1"}}},
  };
  for (const auto& [command, args] : calls) {
    std::uint64_t number = 0;
    auto invocation = app.invocation(command, args, &number);
    ASSERT_TRUE(handle_command(app, invocation));
    auto answer = app.wait_for_answer(number);
    ASSERT_TRUE(answer.has_value()) << command;
    // The command's own name is part of the message, so each case is checked separately.
    EXPECT_EQ(answer->error(), "Ứng dụng chưa sẵn sàng cho lệnh " + command + ".");
  }
}

// The update commands of that shell, against the loopback update server
// named in the deployment.json it read as it started.
class UpdateCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The settings point the shell at the fixture's loopback server. The next test shows that a
    // later change to deployment.json does not replace them.
    app.state().manage(std::make_shared<UpdateServerSettings>(updates.settings()));
    app.state().manage(gate);
    app.state().manage(std::make_shared<TaskCancellation>());
  }

  void publish_bundle(const std::string& version) {
    // Each manifest holds a bundle release of the given version and a shell release equal to the
    // running 0.2.0.
    updates.publish(manifest_json(release_json(version, "bundles/" + version + ".zip", 2048, std::string(64, 'a'),
                                              "null", R"("Sửa lỗi phụ đề")", R"("2026-12-01T08:00:00Z")"),
                                  release_json("0.2.0", "win/Setup.exe", 9000, std::string(64, 'b'))));
  }

  UpdateServerFixture updates;
  std::shared_ptr<UpdaterGate> gate = std::make_shared<UpdaterGate>();
};

TEST_F(UpdateCommandsTest, TheCheckAnswersTheUpdateOrTheManifestsFailure) {
  publish_bundle("1.5.0");
  // Bundle 1.5.0, above the running 1.4.0, is reported as a hot update, with notes, date and size
  // taken from the manifest.
  EXPECT_EQ(call("check_for_update", nullptr).value(),
            R"({"available":true,"kind":"hot","currentVersion":"1.4.0","shellVersion":"0.2.0",)"
            R"("latestVersion":"1.5.0","releaseNotes":"Sửa lỗi phụ đề","publishedAt":"2026-12-01T08:00:00Z",)"
            R"("sizeBytes":2048})");
  publish_bundle("1.4.0");
  // Publishing 1.4.0, the running version, gives available false with every release field null.
  EXPECT_EQ(call("check_for_update", JsonValue::object()).value(),
            R"({"available":false,"kind":null,"currentVersion":"1.4.0","shellVersion":"0.2.0",)"
            R"("latestVersion":null,"releaseNotes":null,"publishedAt":null,"sizeBytes":null})");

  // A manifest that fails its check is never "no update".
  updates.server().serve("/manifest.json.sig", std::string(86, 'A') + "==\n");
  // After the signature file is replaced, the check fails with an error instead of reporting that
  // no update exists.
  EXPECT_EQ(call("check_for_update", nullptr).error(), "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này.");
}

// deployment.json is read as the shell starts: a file that changes
// afterwards, even into one that cannot be read, changes nothing.
TEST_F(UpdateCommandsTest, TheUpdateServerIsTheOneReadAsTheShellStarted) {
  publish_bundle("1.5.0");
  // A deployment.json whose updateBaseUrl is a number, written after setup, changes nothing: the
  // check still reaches the fixture's server.
  write_text(app.folders().data / "deployment.json", R"({"updateBaseUrl": 1})");
  auto checked = call("check_for_update", nullptr);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_NE(checked->find(R"("latestVersion":"1.5.0")"), std::string::npos) << *checked;
}

TEST_F(UpdateCommandsTest, TheInstallationIsRefusedByItsArgumentsTheGateOrAVanishedRelease) {
  const std::pair<JsonValue, std::string> refused[] = {
      {{{"progress", "__CHANNEL__:3"}}, "Lệnh install_update thiếu tham số expectedVersion."},
      {{{"expectedVersion", "1.5.0"}}, "Lệnh install_update thiếu tham số progress."},
      {{{"expectedVersion", 150}, {"progress", "__CHANNEL__:3"}},
       "Tham số expectedVersion của lệnh install_update không đúng kiểu."},
      {{{"expectedVersion", "1.5.0"}, {"progress", 3}}, "Tham số progress của lệnh install_update không đúng kiểu."},
  };
  // Each argument case is refused before the gate or the server is consulted.
  for (const auto& [args, error] : refused) EXPECT_EQ(call("install_update", args).error(), error) << args;

  publish_bundle("1.5.0");
  const JsonValue args = {{"expectedVersion", "1.5.0"}, {"progress", "__CHANNEL__:3"}};
  {
    // Holding the gate makes the install refused as another update already running; leaving the
    // block scope releases the gate.
    auto held = gate->try_take();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(call("install_update", args).error(), "Đang có một lượt cập nhật khác chạy.");
  }
  // The release the page showed is gone: the gate is cleared after the refusal.
  publish_bundle("1.4.0");
  // With only 1.4.0 published, the expected 1.5.0 is gone and the install fails. The gate can be
  // taken again afterwards, so the refusal released it.
  EXPECT_EQ(call("install_update", args).error(), "Không còn bản cập nhật nào.");
  EXPECT_TRUE(gate->try_take().has_value());
  // No progress reached channel 3 and slot a stays active, so no refused install changed anything.
  for (const auto& message : app.page_messages()) EXPECT_NE(message.channel, std::optional<std::uint32_t>(3));
  EXPECT_EQ(snapshot_runtime_status(*shell).active_slot, "a");
}

}  // namespace
}  // namespace clipmora::testing

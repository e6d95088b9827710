// Installing an update against the loopback update server, a stand-in
// engine and a desktop without a window: the hot road into the inactive
// slot, the installer road, the gate, the engine's render jobs, and every
// check before the slots change.

#include "updater/update_installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/file_contents.h"
#include "testing/waiting.h"
#include "testing/zip_writer.h"
#include "updater/support/install_fixture.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using InstallTest = InstallFixture;

TEST_F(InstallTest, AHotUpdateFillsTheInactiveSlotMakesItActiveAndRestarts) {
  publish("1.4.0", bundle_archive("1.4.0", "0.2.0"));
  auto installed = install("1.4.0");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, InstallEnding::restarting);

  // Slot b becomes active with 1.4.0, slot a keeps 1.3.9, and the new slot is still unconfirmed.
  const PersistedState expected{Slot::b, Slot::a, "1.4.0", "1.3.9", true, false};
  EXPECT_EQ(saved_state(), expected);
  EXPECT_EQ(shell_->with_store([](RuntimeStore& store) { return store.state; }), expected);
  // The empty engine/sfx/ folder from the archive is not in the list because tree_of lists only
  // regular files.
  EXPECT_EQ(tree_of(slot_folder(bundles_, Slot::b)),
            (std::map<std::string, std::string>{{"bundle.json", R"({"version":"1.4.0","minShellVersion":"0.2.0"})"},
                                                {"engine/clipmora-engine", "#!/bin/sh\n"},
                                                {"ui/index.html", "<h1>Bản mới</h1>"}}));
  // The archive's 0755 mode survives unpacking, so the engine can be run from the slot.
  EXPECT_TRUE(owner_may_run(slot_folder(bundles_, Slot::b) / "engine" / "clipmora-engine"));
  // The old slot keeps its page, so a rollback still has the previous bundle.
  EXPECT_EQ(file_text(slot_folder(bundles_, Slot::a) / "ui" / "index.html"), "<h1>Bản cũ</h1>");
  // The staging folder and the archive are gone; the status is rebuilt by the restart.
  EXPECT_FALSE(fs::exists(updates_folder_ / "staging"));
  EXPECT_FALSE(fs::exists(updates_folder_ / "bundle-1.4.0.zip"));
  EXPECT_EQ(snapshot_runtime_status(*shell_).runtime_version, "1.3.9");

  // A hot install ends with a restart, not an exit.
  EXPECT_TRUE(app_.restarted);
  EXPECT_EQ(app_.exit_code, std::nullopt);
  EXPECT_FALSE(gate_is_clear());  // kept until the process ends
  // After the install the bridge refuses new engine requests.
  auto after = request_engine_and_wait(*bridge_, "get_app_info", JsonValue());
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "Ứng dụng đang tắt.");

  // downloading..., then verifying, then installing.
  const auto sent = events();
  ASSERT_GE(sent.size(), 3u);
  // Every text before the last two is a downloading event.
  for (std::size_t i = 0; i + 2 < sent.size(); ++i) EXPECT_THAT(sent[i], StartsWith(R"({"stage":"downloading",)"));
  // The last downloading event reaches 100 percent before verifying starts.
  EXPECT_THAT(sent[sent.size() - 3], HasSubstr(R"("percent":100})"));
  EXPECT_EQ(sent[sent.size() - 2], R"({"stage":"verifying"})");
  EXPECT_EQ(sent.back(), R"({"stage":"installing"})");
}

// A colon is an ordinary character of a file name here, also in the
// bundle's version, which names its archive.
TEST_F(InstallTest, AVersionWithAColonInstalls) {
  // The archive is saved as bundle-1.4.0+build:5.zip, with the colon kept in the name.
  publish("1.4.0+build:5", bundle_archive("1.4.0+build:5"));
  auto installed = install("1.4.0+build:5");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(saved_state(), (PersistedState{Slot::b, Slot::a, "1.4.0+build:5", "1.3.9", true, false}));
  EXPECT_EQ(file_text(slot_folder(bundles_, Slot::b) / "ui" / "index.html"), "<h1>Bản mới</h1>");
}

TEST_F(InstallTest, AnUnconfirmedSlotBIsReplacedByTheSlotThatIsNotActive) {
  write_slot(Slot::b, {{"ui/index.html", "b"}, {"engine/clipmora-engine", "b"}});
  // Slot b is active but not yet confirmed, with slot a as its fallback.
  start_shell(PersistedState{Slot::b, Slot::a, "1.4.0", "1.3.9", true, true});
  publish("1.5.0", bundle_archive("1.5.0"));
  auto installed = install("1.5.0");
  ASSERT_TRUE(installed) << installed.error();
  // The update goes into slot a, the slot that is not active, and becomes active there.
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "1.5.0", "1.3.9", true, false}));
  EXPECT_EQ(file_text(slot_folder(bundles_, Slot::a) / "ui" / "index.html"), "<h1>Bản mới</h1>");
  // The active slot b is left as it was.
  EXPECT_EQ(file_text(slot_folder(bundles_, Slot::b) / "ui" / "index.html"), "b");
}

TEST_F(InstallTest, AnInstallerUpdateStartsTheInstallerAndExits) {
  const fs::path marker = updates_.root() / "installer-ran";
  // The script writes its argument count and working folder to the marker, which shows how the
  // installer was started.
  const std::string installer = "#!/bin/sh\necho \"$# $PWD\" > '" + marker.string() + "'\n";
  // The bundle is the running 1.3.9, so only the newer shell 0.3.0 is on offer, and the installer
  // road is taken.
  publish("1.3.9", bundle_archive("1.3.9"), "0.3.0", installer, "win/Setup 0.3.0.sh");
  auto installed = install("0.3.0");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, InstallEnding::installer_started);
  EXPECT_EQ(app_.exit_code, 0);
  EXPECT_FALSE(app_.restarted);
  // The installer runs on its own after the shell exits, so the test waits until the marker's line
  // is complete.
  ASSERT_TRUE(eventually([&] { return file_text(marker).ends_with("\n"); }));
  EXPECT_EQ(file_text(marker), "0 " + fs::current_path().string() + "\n");  // no arguments, the shell's folder
  // The installer is saved under the last part of its manifest path.
  EXPECT_EQ(file_text(updates_folder_ / "Setup 0.3.0.sh"), installer);  // never removed by the shell
  EXPECT_TRUE(owner_may_run(updates_folder_ / "Setup 0.3.0.sh"));
  // An installer update leaves the slots and their saved state unchanged.
  EXPECT_EQ(saved_state(), kSlotAConfirmed);
  EXPECT_EQ(events().back(), R"({"stage":"installing"})");
  EXPECT_TRUE(gate_is_clear());
}

TEST_F(InstallTest, AnInstallerThatCannotStartStaysAndTheGateClears) {
  publish("1.3.9", bundle_archive("1.3.9"), "0.3.0", "not a program\n", "Setup.bin");
  auto refused = install("0.3.0");
  ASSERT_FALSE(refused);
  // A file with no interpreter line cannot be run, and the operating system's error text is
  // reported.
  EXPECT_EQ(refused.error(), "Không mở được bộ cài: Exec format error");
  EXPECT_TRUE(fs::exists(updates_folder_ / "Setup.bin"));
  EXPECT_EQ(app_.exit_code, std::nullopt);
  // After a failure the gate is free again for a new attempt.
  EXPECT_TRUE(gate_is_clear());
  // The engine keeps running after a failure.
  EXPECT_TRUE(request_engine_and_wait(*bridge_, "echo", JsonValue("đang chạy")));
}

TEST_F(InstallTest, RenderJobsRefuseTheInstallationAndOtherRepliesDoNot) {
  publish("1.4.0", bundle_archive("1.4.0"));
  answer_app_info({R"({"activeRenderJobs":2,"version":"0.2.21"})"});
  auto rendering = install("1.4.0");
  ASSERT_FALSE(rendering);
  EXPECT_EQ(rendering.error(),
            "Không thể cập nhật khi đang có 2 công việc dựng video. Bạn chờ xuất xong rồi cập nhật.");
  // The render check comes before the manifest is fetched, so a refused install makes no request
  // to the server.
  EXPECT_TRUE(updates_.server().requests_for("/manifest.json").empty());
  EXPECT_TRUE(gate_is_clear());

  // Any other reply lets the installation go on (here up to the version check).
  for (const char* reply : {R"({"activeRenderJobs":0})", "{}", R"({"activeRenderJobs":-1})",
                            R"({"activeRenderJobs":"2"})", R"({"activeRenderJobs":2.5})", R"("văn bản")", "null"}) {
    answer_app_info({reply});
    // The expected 9.9.9 differs from the published 1.4.0, so each attempt stops at the version
    // check without touching the slots.
    auto goes_on = install("9.9.9");
    ASSERT_FALSE(goes_on) << reply;
    EXPECT_EQ(goes_on.error(), "Phiên bản trên máy chủ vừa thay đổi. Bạn bấm kiểm tra phiên bản lại.") << reply;
  }
}

TEST_F(InstallTest, ARenderStartedDuringTheInstallationKeepsTheEngineAndTheOldSlot) {
  publish("1.4.0", bundle_archive("1.4.0"));
  // None at the first check, one started before the engine would stop.
  answer_app_info({R"({"activeRenderJobs":0})", R"({"activeRenderJobs":1})"});
  auto refused = install("1.4.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Không thể cập nhật khi đang có 1 công việc dựng video. Bạn chờ xuất xong rồi cập nhật.");
  // The refusal comes before the slot state is saved, so both disk and memory keep slot a.
  EXPECT_EQ(saved_state(), kSlotAConfirmed);
  EXPECT_EQ(shell_->with_store([](RuntimeStore& store) { return store.state; }), kSlotAConfirmed);
  EXPECT_FALSE(app_.restarted);
  EXPECT_TRUE(gate_is_clear());
  // The engine was not stopped: it still answers.
  EXPECT_TRUE(request_engine_and_wait(*bridge_, "echo", JsonValue("vẫn chạy")));
}

TEST_F(InstallTest, ARenderStartedDuringTheDownloadKeepsTheInstallerFromStarting) {
  const fs::path marker = updates_.root() / "installer-ran";
  publish("1.3.9", bundle_archive("1.3.9"), "0.3.0", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  // The second render check comes after the installer is downloaded and before it is started.
  answer_app_info({R"({"activeRenderJobs":0})", R"({"activeRenderJobs":3})"});
  auto refused = install("0.3.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Không thể cập nhật khi đang có 3 công việc dựng video. Bạn chờ xuất xong rồi cập nhật.");
  // The installer's manifest path is the default win/Setup.sh, which is saved as Setup.sh.
  EXPECT_FALSE(owner_may_run(updates_folder_ / "Setup.sh"));  // never made runnable, never started
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(app_.exit_code, std::nullopt);
  EXPECT_TRUE(gate_is_clear());
}

TEST_F(InstallTest, EachCheckBeforeTheSlotsChangeLeavesThemAlone) {
  // One archive lacks the engine program, the other lacks bundle.json.
  std::string no_engine = zip_archive({{"ui/index.html", "x"}, {"bundle.json", R"({"version":"1.4.0"})"}});
  std::string no_record = zip_archive({{"ui/index.html", "x"}, {"engine/clipmora-engine", "x"}});
  const struct {
    const char* what;
    std::string bundle_version;
    std::string archive;
    std::string expected;
    std::string message;
  } cases[] = {
      {"a bundle of another version", "1.4.0", bundle_archive("1.4.1"), "1.4.0",
       "Phiên bản trong gói không khớp bản kê."},
      {"a bundle for a newer shell", "1.4.0", bundle_archive("1.4.0", "0.2.1"), "1.4.0",
       "Gói cập nhật cần bản cài mới hơn của ứng dụng."},
      {"no engine program", "1.4.0", no_engine, "1.4.0",
       "Gói chạy không hợp lệ: thiếu " + (data_ / "updates" / "staging" / "engine" / "clipmora-engine").string()},
      {"no bundle.json", "1.4.0", no_record, "1.4.0", "Gói cập nhật thiếu bundle.json."},
      {"an unsafe entry", "1.4.0", zip_archive({{"../x", "x"}}), "1.4.0", "Gói cập nhật có đường dẫn không an toàn."},
      {"the server's release changed", "1.4.1", bundle_archive("1.4.1"), "1.4.0",
       "Phiên bản trên máy chủ vừa thay đổi. Bạn bấm kiểm tra phiên bản lại."},
      {"no update", "1.3.9", bundle_archive("1.3.9"), "1.3.9", "Không còn bản cập nhật nào."},
      {"a version that is no file name", "1.4.0/x", bundle_archive("1.4.0/x"), "1.4.0/x",
       "Bản kê cập nhật có đường dẫn hoặc mã kiểm tra không hợp lệ."},
  };
  for (const auto& c : cases) {
    // Each case republishes the archive and manifest, and the state should still be the initial
    // one.
    publish(c.bundle_version, c.archive);
    auto refused = install(c.expected);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.message) << c.what;
    EXPECT_EQ(saved_state(), kSlotAConfirmed) << c.what;
    // Slot b was never created, so no check let anything reach the slot folders.
    EXPECT_FALSE(fs::exists(slot_folder(bundles_, Slot::b))) << c.what;
    EXPECT_TRUE(gate_is_clear()) << c.what;
  }
  // A changed release is found before anything is downloaded.
  EXPECT_TRUE(updates_.server().requests_for("/bundles/bundle.zip").size() == 5u);
  EXPECT_FALSE(app_.restarted);
}

// A `file` ending in "/" leaves no name: the download then fails to create
// its target, the updates folder itself.
TEST_F(InstallTest, AnInstallerFileEndingInASlashFailsAtItsTarget) {
  publish("1.3.9", bundle_archive("1.3.9"), "0.3.0", "#!/bin/sh\n", "win/");
  auto refused = install("0.3.0");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("Không ghi được tệp tải về: "));
  // The installer is requested once before its target fails, so the name is checked only when the
  // file is written.
  EXPECT_EQ(updates_.server().requests_for("/win/").size(), 1u);
  // The download still creates the updates folder before it fails on the target.
  EXPECT_TRUE(fs::is_directory(updates_folder_));
  EXPECT_EQ(app_.exit_code, std::nullopt);
  EXPECT_TRUE(gate_is_clear());
}

TEST_F(InstallTest, TheSlotStateChangesInMemoryOnlyOnceItIsSaved) {
  const fs::path staging = updates_.root() / "unpacked";
  for (const char* name : {"ui/index.html", "engine/clipmora-engine"}) {
    fs::create_directories((staging / name).parent_path());
    std::ofstream(staging / name) << "mới";
  }
  // state.json cannot be replaced while a folder holding a file stands in its place.
  fs::remove(bundles_ / "state.json");
  // A folder holding a file stands where state.json goes, so saving the new state fails.
  fs::create_directories(bundles_ / "state.json" / "x");
  auto unsaved = install_hot_bundle(*shell_, staging, "1.4.0");
  ASSERT_FALSE(unsaved);
  EXPECT_THAT(unsaved.error(), StartsWith("Lỗi tệp gói chạy: "));
  // The failed save leaves the in-memory state as it was.
  EXPECT_EQ(shell_->with_store([](RuntimeStore& store) { return store.state; }), kSlotAConfirmed);

  // A store with no state has nothing to install beside.
  ShellState unset(RuntimeStore{bundles_, std::nullopt}, RuntimeStatus{});
  auto uninitialised = install_hot_bundle(unset, staging, "1.4.0");
  ASSERT_FALSE(uninitialised);
  EXPECT_EQ(uninitialised.error(), "Gói chạy không hợp lệ: chưa khởi tạo");

  // Without the engine program the staging folder is refused, and the message names the missing
  // path.
  fs::remove(staging / "engine" / "clipmora-engine");
  auto unusable = install_hot_bundle(*shell_, staging, "1.4.0");
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error(),
            "Gói chạy không hợp lệ: thiếu " + (staging / "engine" / "clipmora-engine").string());
}

// A colon is an ordinary character of a file name here; separators, NUL,
// "." and ".." are not names.
TEST(UpdateFileNames, ReleasesGiveSingleFileNames) {
  const struct {
    std::string version;
    std::optional<std::string> archive;
  } versions[] = {
      {"1.4.0", "bundle-1.4.0.zip"},
      {"1.4.0+build:5", "bundle-1.4.0+build:5.zip"},
      {"1:4", "bundle-1:4.zip"},
      {"1.4.0/x", std::nullopt},
      {"..\\..\\x", std::nullopt},
      {std::string("1.4\0", 4), std::nullopt},
  };
  // An archive name exists only when the version makes a single file name: '/', '\\' and NUL are
  // refused, colons are kept.
  for (const auto& c : versions) EXPECT_EQ(bundle_archive_name(c.version), c.archive) << c.version;

  const struct {
    std::string file;
    std::optional<std::string> name;
  } installers[] = {
      {"win/Setup 1.0.exe", "Setup 1.0.exe"},
      {"Setup.exe", "Setup.exe"},
      {"win\\x64\\Setup.exe", "Setup.exe"},
      {"linux/clipmora_0.3.0:amd64.run", "clipmora_0.3.0:amd64.run"},
      {"C:Setup.exe", "C:Setup.exe"},
      {"win/", ""},  // the updates folder itself: no file can be made there
      {"win/..", std::nullopt},
      {"win/.", std::nullopt},
      {std::string("win/Set\0up", 10), std::nullopt},
  };
  // Both '/' and '\\' separate path pieces, and the last piece is the name; "." and ".." give no
  // name, and "win/" gives an empty name, which is rejected only when the file is created.
  for (const auto& c : installers) EXPECT_EQ(installer_file_name(c.file), c.name) << c.file;
}

}  // namespace
}  // namespace clipmora::testing

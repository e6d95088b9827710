// Installing FFmpeg from the component index, and tools/installed.json.

#include "components/tool_installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "testing/zip_writer.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::file_text;
using testing::PartLayout;

// Each test gets its own data folder, update server and fake tool set. FFmpeg exists on the system
// only when a test scripts it into tools_.
class ToolInstallation : public ::testing::Test {
 protected:
  ToolInstallation() {
    tools_.remove("ffmpeg");  // no FFmpeg on the system unless a test puts one there
  }

  fs::path data() const { return temp_ / "data"; }
  fs::path installed_file() const { return data() / "tools" / "installed.json"; }

  // The index's FFmpeg at `version`, its programs in bin/.
  Component publish_ffmpeg(const std::string& version, std::optional<std::string> bin_dir = "bin") {
    // Mode 0100755 marks bin/ffmpeg as a regular executable file, a script that exits with 0.
    const std::string archive = testing::zip_archive({{"bin/ffmpeg", "#!/bin/sh\nexit 0\n", 0100755}});
    Component ffmpeg = update_server_.serve_component("ffmpeg", version, archive, 2, PartLayout::files);
    // bin_dir decides which folder inside the install is recorded and loaded; see
    // TheToolFolderFollowsTheComponentsBinDir.
    ffmpeg.bin_dir = std::move(bin_dir);
    // The published index holds this single FFmpeg entry as its only tool.
    ComponentIndex index;
    index.tools = {ffmpeg};
    update_server_.publish_index(index);
    return ffmpeg;
  }
  void write_installed(const std::string& text) {
    fs::create_directories(installed_file().parent_path());
    std::ofstream(installed_file()) << text;
  }
  // std::nullopt means no list of ids, which the installer handles differently from a list; the
  // case table below shows how.
  Status install(std::optional<std::vector<std::string>> ids = std::nullopt) {
    return installer_.install_tools(ids, [&](DownloadProgress report) { reports_.push_back(report); }, {});
  }
  // Counts only requests for archive parts, whose paths contain "/part-", so index fetches are
  // ignored and a rise in the count means a download happened.
  std::size_t part_requests() {
    std::size_t count = 0;
    for (const auto& request : update_server_.server().requests()) count += request.path.find("/part-") != std::string::npos;
    return count;
  }

  // Declaration order is build order. installer_ takes directories_, component_installer_,
  // tool_dirs_ and tools_, so all of them must be declared above it.
  testing::TempFolder temp_;
  const EngineDirectories directories_ = testing::directories_under(temp_.path());
  testing::TestUpdateServer update_server_{temp_.path()};
  const DeploymentSettings deployment_ = update_server_.deployment();
  const UpdateClient client_{deployment_};
  ComponentInstaller component_installer_{client_};
  InstalledToolDirs tool_dirs_;
  testing::FakeTools tools_;
  ToolInstaller installer_{directories_, component_installer_, tool_dirs_, tools_};
  std::vector<DownloadProgress> reports_;
};

TEST_F(ToolInstallation, InstallsFFmpegRecordsItAndLoadsItsFolder) {
  publish_ffmpeg("7.1");
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  const fs::path bin = data() / "tools" / "ffmpeg" / "bin";
  EXPECT_TRUE(fs::is_regular_file(bin / "ffmpeg"));
  // The record is written with two-space indentation, and binDir is the absolute path of the bin
  // folder inside the install.
  EXPECT_EQ(file_text(installed_file()), "{\n"
                                         "  \"tools\": {\n"
                                         "    \"ffmpeg\": {\n"
                                         "      \"version\": \"7.1\",\n"
                                         "      \"binDir\": \"" + bin.string() + "\"\n"
                                         "    }\n"
                                         "  }\n"
                                         "}");
  // After the install, tool_dirs_ holds exactly the bin folder.
  EXPECT_THAT(tool_dirs_.snapshot(), ElementsAre(bin));
  EXPECT_EQ(reports_.back().stage, "done");
  // The download working folder stays beside the install and the record.
  EXPECT_THAT(testing::folder_entries(data() / "tools"), ElementsAre("download", "ffmpeg", "installed.json"));
}

TEST_F(ToolInstallation, WhatIsInstalledDependsOnIdsTheInstalledVersionAndTheSystem) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> ids;
    std::optional<std::string> installed_version;
    bool system_ffmpeg_runs;
    bool installs;
  };
  // With ids, only whether "ffmpeg" is in the list matters. Without ids, any recorded version
  // other than the published 7.1 triggers an install, and "7.10" counts as different too. An equal
  // version installs nothing, even though its binDir "/nowhere" does not exist. With nothing
  // recorded, FFmpeg is installed only when the system copy does not run.
  const Case cases[] = {
      {"ids without ffmpeg", std::vector<std::string>{"whisper"}, std::nullopt, false, false},
      {"ids with ffmpeg, same version", std::vector<std::string>{"whisper", "ffmpeg"}, "7.1", true, true},
      {"no ids, same version", std::nullopt, "7.1", false, false},
      {"no ids, an older version", std::nullopt, "7.0", true, true},
      {"no ids, a newer version", std::nullopt, "7.10", true, true},
      {"no ids, nothing installed, FFmpeg on the system", std::nullopt, std::nullopt, true, false},
      {"no ids, nothing installed, no FFmpeg", std::nullopt, std::nullopt, false, true},
  };
  publish_ffmpeg("7.1");
  for (const auto& c : cases) {
    // Removing data() clears installed.json and the previous case's install before the next case
    // runs.
    fs::remove_all(data());
    if (c.installed_version) {
      write_installed(R"({"tools":{"ffmpeg":{"version":")" + *c.installed_version + R"(","binDir":"/nowhere"}}})");
    }
    // Both ffmpeg and ffprobe must run for the system copy to count; otherwise ffmpeg is removed.
    if (c.system_ffmpeg_runs) {
      tools_.script("ffmpeg", "exit 0");
      tools_.script("ffprobe", "exit 0");
    } else {
      tools_.remove("ffmpeg");
    }
    // Part requests are compared before and after, because the server's request log keeps growing
    // across cases.
    const std::size_t before = part_requests();
    auto installed = install(c.ids);
    ASSERT_TRUE(installed) << c.what << ": " << installed.error();
    EXPECT_EQ(part_requests() > before, c.installs) << c.what;
    if (c.installs) {
      EXPECT_THAT(file_text(installed_file()), ::testing::HasSubstr("\"version\": \"7.1\"")) << c.what;
    }
  }
}

TEST_F(ToolInstallation, TheToolFolderFollowsTheComponentsBinDir) {
  // With no bin_dir or with ".", the recorded folder is the install folder itself; with "bin", it
  // is that subfolder.
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {std::nullopt, data() / "tools" / "ffmpeg"},
      {".", data() / "tools" / "ffmpeg"},
      {"bin", data() / "tools" / "ffmpeg" / "bin"},
  };
  for (const auto& [bin_dir, folder] : cases) {
    Component component;
    component.bin_dir = bin_dir;
    EXPECT_EQ(installed_tool_folder(component, data() / "tools" / "ffmpeg"), folder);
  }
}

TEST_F(ToolInstallation, RecordingKeepsTheOtherToolsAndReplacesItsOwn) {
  write_installed(R"({"tools":{"zz":{"version":"1","binDir":"/z"},"ffmpeg":{"version":"6","binDir":"/old"}}})");
  // ffmpeg's entry is replaced, "zz" is kept, and the next call adds "aa", giving three entries.
  ASSERT_TRUE(installer_.record_installed_tool("ffmpeg", "7.1", "/new"));
  ASSERT_TRUE(installer_.record_installed_tool("aa", "2", "C:\\tools\\aa"));
  auto document = read_installed_tools(data());
  EXPECT_EQ(document.size(), 3u);
  EXPECT_EQ(document["ffmpeg"], (InstalledTool{"7.1", "/new"}));
  EXPECT_EQ(document["zz"], (InstalledTool{"1", "/z"}));
  EXPECT_EQ(document["aa"], (InstalledTool{"2", "C:\\tools\\aa"}));
  // The backslash in the Windows-style path is escaped in the JSON text and reads back unchanged.
  EXPECT_THAT(file_text(installed_file()), ::testing::HasSubstr(R"("binDir": "C:\\tools\\aa")"));
  // Only the document is left in the folder: no temporary file.
  EXPECT_THAT(testing::folder_entries(installed_file().parent_path()), ElementsAre("installed.json"));

  // Recording over a broken file succeeds instead of failing.
  write_installed("{ not json");
  ASSERT_TRUE(installer_.record_installed_tool("ffmpeg", "7.1", "/new"));
  EXPECT_EQ(read_installed_tools(data()).size(), 1u);  // an invalid file counted as empty

  // A path byte that is not valid UTF-8 is refused with the list-writing message.
  EXPECT_EQ(installer_.record_installed_tool("ffmpeg", "7.1", "/bad\xff").error(),
            "Không ghi được danh sách công cụ: đường dẫn không phải văn bản UTF-8");
}

TEST_F(ToolInstallation, AFailedInstallationLeavesTheListAlone) {
  const Component ffmpeg = publish_ffmpeg("7.2");
  write_installed(R"({"tools":{"ffmpeg":{"version":"7.1","binDir":"/old"}}})");
  const std::string before = file_text(installed_file());
  // Only the second part fails, with status 500, and the error ends with that code.
  update_server_.server().set_faults("/" + ffmpeg.parts[1].file, {.status = 500});
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), ::testing::EndsWith("Máy chủ tải trả mã 500."));
  // When the install fails, the old record and the loaded folders stay as they were.
  EXPECT_EQ(file_text(installed_file()), before);
  EXPECT_TRUE(tool_dirs_.snapshot().empty());
}

TEST_F(ToolInstallation, ASecondInstallationWaitsForTheFirstAndFindsFFmpegInstalled) {
  const Component ffmpeg = publish_ffmpeg("7.1");
  const std::string first_part = "/" + ffmpeg.parts[0].file;
  // Holds the first part's request, the same way the speech-model test does, so the first install
  // stays mid-download.
  update_server_.server().set_faults(first_part, {.hold = true});
  auto quietly = [&] { return installer_.install_tools(std::nullopt, [](DownloadProgress) {}, {}); };
  Status first_outcome, second_outcome;
  std::thread first([&] { first_outcome = quietly(); });
  // Waits until the first install is held on its first part, so the second one starts while that
  // download is in progress.
  const bool first_is_downloading = update_server_.server().wait_for_requests(first_part, 1);
  std::thread second([&] { second_outcome = quietly(); });
  update_server_.server().release();
  first.join();
  second.join();
  EXPECT_TRUE(first_is_downloading);
  EXPECT_TRUE(first_outcome) << first_outcome.error();
  EXPECT_TRUE(second_outcome) << second_outcome.error();
  // The first part was requested once, so the second install downloaded nothing after waiting.
  EXPECT_EQ(update_server_.server().requests_for(first_part).size(), 1u);
  EXPECT_EQ(read_installed_tools(data())["ffmpeg"].version, "7.1");
}

// A signed index whose FFmpeg part names the allowed 127.0.0.1 by a text
// that the HTTP client reads as 127.0.0.2 installs nothing, and nothing is
// asked of 127.0.0.2, though it serves the right bytes.
TEST_F(ToolInstallation, APartUrlTheClientReadsAsAnotherHostInstallsNothing) {
  testing::TempFolder elsewhere_folder;
  testing::LoopbackUpdateServer elsewhere(elsewhere_folder.path(), "127.0.0.2");
  DeploymentSettings settings = update_server_.deployment_trusting(elsewhere, temp_.path());
  settings.allowed_download_hosts = {"127.0.0.1"};
  const std::string archive = testing::zip_archive({{"bin/ffmpeg", "#!/bin/sh\nexit 0\n", 0100755}});
  Component ffmpeg = update_server_.serve_component("ffmpeg", "7.1", archive, 1, PartLayout::files);
  elsewhere.serve("/ffmpeg.zip", archive);
  // Strips the scheme, leaving the second server's host and port.
  const std::string there = elsewhere.https_origin().substr(std::string("https://").size());
  ffmpeg.parts[0].url = "https://127.0.0.1\\@" + there + "/ffmpeg.zip";
  ComponentIndex index;
  index.tools = {ffmpeg};
  update_server_.publish_index(index);

  const UpdateClient client{settings};
  ComponentInstaller components{client};
  ToolInstaller installer{directories_, components, tool_dirs_, tools_};
  auto installed = installer.install_tools(std::vector<std::string>{"ffmpeg"}, [](DownloadProgress) {}, {});
  // The installation still reports success, but the refused part leaves no tool folder, no record
  // and no request to the other host.
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_FALSE(fs::exists(data() / "tools" / "ffmpeg"));
  EXPECT_FALSE(fs::exists(installed_file()));
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ToolInstallation, AnIndexThatCannotBeFetchedIsTheFailure) {
  // Nothing was published, so the index fetch gets a 404, and the error names the index URL
  // together with that code.
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "Không tải được " + update_server_.server().https_origin() + "/manifest.json: Máy chủ trả mã 404.");
  // A failed index fetch writes no record.
  EXPECT_FALSE(fs::exists(installed_file()));
}

}  // namespace
}  // namespace clipmora

// Installing one component from the loopback update server.

#include "components/component_installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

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
using testing::folder_entries;
using testing::PartLayout;

// An archive of about 100 kB: a program and a large data file.
std::string sample_archive() {
  std::string data(100'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  return testing::zip_archive({{"bin/ffmpeg", "#!/bin/sh\necho ffmpeg\n", 0100755}, {"share/data", data}});
}

class ComponentInstallation : public ::testing::Test {
 protected:
  Status install(const Component& component) {
    return install_component(component, install_folder(), download_folder(), client_,
                             [&](DownloadProgress report) { reports_.push_back(report); }, {});
  }
  fs::path install_folder() const { return temp_ / "data" / "tools" / "ffmpeg"; }
  fs::path download_folder() const { return temp_ / "data" / "tools" / "download"; }
  fs::path part_file(const Component& component) const { return component_part_file(component, download_folder()); }
  testing::LoopbackUpdateServer& server() { return update_server_.server(); }
  void place(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  testing::TempFolder temp_;
  testing::TestUpdateServer update_server_{temp_.path()};
  const DeploymentSettings deployment_ = update_server_.deployment();
  const UpdateClient client_{deployment_};
  std::vector<DownloadProgress> reports_;
};

TEST_F(ComponentInstallation, EightRangedPartsDownloadFourAtATimeAndReportInOrder) {
  const std::string archive = sample_archive();
  const Component component = update_server_.serve_component("ffmpeg", "7.1", archive, 8, PartLayout::ranges);
  const std::string whole = "/components/ffmpeg-7.1/whole";
  // Every answer waits until four requests are in at once.
  server().set_faults(whole, {.hold = true});
  bool four_at_once = false;
  std::thread release([&] {
    four_at_once = server().wait_for_requests(whole, 4);
    server().release();
  });
  auto installed = install(component);
  release.join();
  EXPECT_TRUE(four_at_once);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(server().requests_for(whole).size(), 8u);
  EXPECT_LE(server().max_concurrent_answers(), 4);

  EXPECT_EQ(file_text(install_folder() / "bin" / "ffmpeg"), "#!/bin/sh\necho ffmpeg\n");
  EXPECT_THAT(folder_entries(install_folder().parent_path()), ElementsAre("download", "ffmpeg"));
  EXPECT_THAT(folder_entries(download_folder()), ElementsAre());

  ASSERT_GE(reports_.size(), 5u);
  const std::uint64_t size = archive.size();
  EXPECT_EQ(reports_.front().stage, "downloading");
  EXPECT_EQ(reports_.front().downloaded_bytes, 0u);
  std::uint64_t last = 0;
  for (std::size_t i = 0; i + 3 < reports_.size(); ++i) {
    EXPECT_EQ(reports_[i].stage, "downloading");
    EXPECT_GE(reports_[i].downloaded_bytes, last);  // never decreasing
    last = reports_[i].downloaded_bytes;
  }
  EXPECT_EQ(last, size);
  const auto tail = std::vector<DownloadProgress>(reports_.end() - 3, reports_.end());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tail[i].stage, (std::array<const char*, 3>{"verifying", "extracting", "done"}[i]));
    EXPECT_EQ(tail[i].downloaded_bytes, size);
    EXPECT_EQ(tail[i].total_bytes, size);
    EXPECT_EQ(tail[i].percent, 100);
    EXPECT_EQ(tail[i].id, "ffmpeg");
  }
}

TEST_F(ComponentInstallation, ASingleFileIsPlacedUnderItsNameAndReplacesThePreviousInstall) {
  place(install_folder() / "old-file", "old");
  place(part_file(Component{"ffmpeg", "7.1"}), "left by an earlier attempt, longer than the new download");
  place(component_staging_folder(install_folder()) / "stale", "left by an earlier attempt");
  const Component component =
      update_server_.serve_component("ffmpeg", "7.1", "model bytes", 2, PartLayout::files, "ggml-model.bin");
  auto installed = install(component);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_THAT(folder_entries(install_folder()), ElementsAre("ggml-model.bin"));
  EXPECT_EQ(file_text(install_folder() / "ggml-model.bin"), "model bytes");
  EXPECT_THAT(folder_entries(install_folder().parent_path()), ElementsAre("download", "ffmpeg"));
  EXPECT_EQ(reports_[reports_.size() - 2].stage, "extracting");  // sent for a single file too
}

TEST_F(ComponentInstallation, FailuresAndWhatTheyLeave) {
  const std::string archive = sample_archive();
  struct Case {
    const char* what;
    std::function<Component()> component;
    std::string message;
    bool part_file_stays;
  };
  const Case cases[] = {
      {"a digest that differs",
       [&] {
         Component c = update_server_.serve_component("ffmpeg", "7.1", archive, 3, PartLayout::files);
         c.sha256[0] = c.sha256[0] == '0' ? '1' : '0';
         return c;
       },
       "Thành phần ffmpeg tải về không khớp mã kiểm tra.", false},
      {"a digest in upper case",
       [&] {
         Component c = update_server_.serve_component("ffmpeg", "7.1", archive, 3, PartLayout::files);
         for (char& d : c.sha256) d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
         return c;
       },
       "Thành phần ffmpeg tải về không khớp mã kiểm tra.", false},
      {"a single file without a name",
       [&] {
         Component c = update_server_.serve_component("ffmpeg", "7.1", "bytes", 1, PartLayout::files, "x");
         c.file_name.reset();
         return c;
       },
       "Thành phần thiếu tên tệp.", true},
      {"a part the server does not have",
       [&] {
         Component c = update_server_.serve_component("ffmpeg", "7.1", archive, 6, PartLayout::files);
         c.parts[2].file = "components/none";
         return c;
       },
       "Không tải được " + deployment_.update_base_url + "/components/none: Máy chủ tải trả mã 404.", false},
      {"an archive with an unsafe name",
       [&] {
         return update_server_.serve_component("ffmpeg", "7.1", testing::zip_archive({{"../x", "x"}}), 1,
                                               PartLayout::files);
       },
       "Tệp tải về có đường dẫn không an toàn.", true},
  };
  for (const auto& c : cases) {
    place(install_folder() / "bin" / "ffmpeg", "previous");
    reports_.clear();
    const Component component = c.component();
    auto installed = install(component);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.message) << c.what;
    EXPECT_EQ(fs::exists(part_file(component)), c.part_file_stays) << c.what;
    EXPECT_EQ(file_text(install_folder() / "bin" / "ffmpeg"), "previous") << c.what;
    EXPECT_NE(reports_.back().stage, "done") << c.what;
  }
}

TEST_F(ComponentInstallation, ADiskWithoutRoomFailsBeforeAnyRequest) {
  Component component = update_server_.serve_component("ffmpeg", "7.1", "abc", 1, PartLayout::files);
  component.size = std::uint64_t{1} << 62;
  auto installed = install(component);
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), StartsWith("Không đủ chỗ trống để tải ffmpeg: "));
  EXPECT_FALSE(fs::exists(part_file(component)));
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(ComponentInstallation, AFailedExtractionTakesItsStagingFolderAway) {
  place(install_folder() / "bin" / "ffmpeg", "previous");
  const std::string archive = testing::zip_archive({{"share/data", std::string(50'000, 'd')}, {"../x", "x"}});
  const Component component = update_server_.serve_component("ffmpeg", "7.1", archive, 1, PartLayout::files);
  auto installed = install(component);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Tệp tải về có đường dẫn không an toàn.");
  EXPECT_THAT(folder_entries(install_folder().parent_path()), ElementsAre("download", "ffmpeg"));
  EXPECT_EQ(file_text(install_folder() / "bin" / "ffmpeg"), "previous");
  EXPECT_TRUE(fs::exists(part_file(component)));
}

TEST_F(ComponentInstallation, AStagingFolderLeftBeforeIsClearedBeforeThePartFileIsReserved) {
  // What an extraction that filled the disk left: the next installation
  // needs that room for its part file.
  place(component_staging_folder(install_folder()) / "share" / "data", std::string(50'000, 'd'));
  Component component = update_server_.serve_component("ffmpeg", "7.1", "abc", 1, PartLayout::files);
  component.size = std::uint64_t{1} << 62;  // more than any disk holds
  auto installed = install(component);
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), StartsWith("Không đủ chỗ trống để tải ffmpeg: "));
  EXPECT_FALSE(fs::exists(component_staging_folder(install_folder())));
}

TEST_F(ComponentInstallation, PartFilesOfOtherVersionsGoWhenTheInstallationStarts) {
  for (const char* left : {"ffmpeg-7.0.part", "ffmpeg-6.1-static.part", "ffmpeg-7.1.part", "ffprobe-7.0.part",
                           "ffmpeg-7.0.txt", "notes"}) {
    place(download_folder() / left, "left by an earlier installation");
  }
  const Component component =
      update_server_.serve_component("ffmpeg", "7.1", testing::zip_archive({{"bin/ffmpeg", "x"}}), 1,
                                     PartLayout::files);
  ComponentInstaller installer(client_);
  auto installed = installer.install(component, install_folder(), download_folder(), [](DownloadProgress) {}, {},
                                     [](bool) { return true; });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(*installed);
  EXPECT_THAT(folder_entries(download_folder()), ElementsAre("ffmpeg-7.0.txt", "ffprobe-7.0.part", "notes"));
}

TEST_F(ComponentInstallation, ADownloadFolderThatCannotBeMadeFailsFirst) {
  place(download_folder(), "a file where the folder goes");
  const Component component = update_server_.serve_component("ffmpeg", "7.1", "abc", 1, PartLayout::files);
  EXPECT_THAT(install(component).error(), StartsWith("Không tạo được thư mục tải: "));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ComponentInstallation, ThePreviousInstallComesBackWhenTheNewOneCannotTakeItsPlace) {
  place(install_folder() / "bin" / "ffmpeg", "previous");
  place(temp_ / "staging" / "bin" / "ffmpeg", "new");
  ASSERT_TRUE(replace_install_folder(temp_ / "staging", install_folder()));
  EXPECT_EQ(file_text(install_folder() / "bin" / "ffmpeg"), "new");
  EXPECT_THAT(folder_entries(install_folder().parent_path()), ElementsAre("ffmpeg"));

  // A staging folder that has gone: the install folder is put back as it was.
  auto failed = replace_install_folder(temp_ / "gone", install_folder());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), StartsWith("Không cài được thành phần: "));
  EXPECT_EQ(file_text(install_folder() / "bin" / "ffmpeg"), "new");
  EXPECT_THAT(folder_entries(install_folder().parent_path()), ElementsAre("ffmpeg"));

  // A previous install that cannot be moved aside stays where it is.
  const fs::path long_name = temp_ / std::string(252, 'n');
  place(long_name / "file", "kept");
  place(temp_ / "staging2" / "file", "new");
  auto refused = replace_install_folder(temp_ / "staging2", long_name);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("Không thay được bản cũ ở " + long_name.string() + ": "));
  EXPECT_EQ(file_text(long_name / "file"), "kept");
  EXPECT_TRUE(fs::exists(temp_ / "staging2" / "file"));
}

TEST(ComponentPaths, PartFileStagingFolderAndPercent) {
  EXPECT_EQ(component_part_file(Component{"ffmpeg", "7.1"}, "/d/tools/download"), "/d/tools/download/ffmpeg-7.1.part");
  EXPECT_EQ(component_staging_folder("/d/tools/ffmpeg"), "/d/tools/ffmpeg.new");
  EXPECT_EQ(component_staging_folder("/m/large-v3.5"), "/m/large-v3.new");
  EXPECT_EQ(component_staging_folder("/m/.hidden"), "/m/.hidden.new");
  EXPECT_EQ(component_staging_folder("/m/x.new"), "/m/x.new.new");  // never the install folder itself

  Component sized{"c", "1", 200};
  EXPECT_EQ(install_progress(sized, "downloading", 50).percent, 25);
  EXPECT_EQ(install_progress(sized, "downloading", 199).percent, 99);
  EXPECT_EQ(install_progress(sized, "done", 200).percent, 100);
  Component empty{"c", "1", 0};
  EXPECT_EQ(install_progress(empty, "done", 0).percent, 0);  // the divisor counts as 1
}

}  // namespace
}  // namespace clipmora

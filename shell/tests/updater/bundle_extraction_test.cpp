// Unpacking runtime bundle archives into the staging folder: where entries
// land, which are refused, and what stays after a failure.

#include "updater/bundle_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "testing/zip_writer.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Each test gets its own temporary folder, holding both the archive and the staging folder, so
// folder_entries(updates_) can show that nothing lands beside them.
class BundleExtractionTest : public ::testing::Test {
 protected:
  // Each call overwrites the same archive file, so a test can extract several times into one
  // staging folder.
  Status extract(const std::vector<ZipEntry>& entries) {
    std::ofstream(archive_, std::ios::binary) << zip_archive(entries);
    return extract_bundle_archive(archive_, staging_);
  }

  TempFolder updates_;
  // Declared after updates_, so that folder exists before these paths are derived from it.
  fs::path archive_ = updates_ / "bundle-1.4.0.zip";
  fs::path staging_ = updates_ / "staging";
};

TEST_F(BundleExtractionTest, EntriesLandWhereTheirNamesPointInsideTheStagingFolder) {
  // The entries cover a leading "./", a ".." that stays inside, backslash separators, a file
  // listed before its own folder entry, and a duplicate name whose later copy must win.
  auto extracted = extract({
      {"./ui/index.html", "<h1>trang</h1>"},
      {"a/../bundle.json", R"({"version":"1.4.0"})"},
      {"engine\\sfx\\whoosh.wav", "RIFF"},
      {"engine/scripts/run.txt", "early, its folders made for it"},
      {"engine/scripts/", ""},
      {"ui/app.js", "first"},
      {"ui/app.js", "second"},
  });
  ASSERT_TRUE(extracted) << extracted.error();
  // "a/../bundle.json" must leave no "a" folder behind, and "./" must leave no extra entry.
  EXPECT_THAT(folder_entries(staging_), ElementsAre("bundle.json", "engine", "ui"));
  EXPECT_EQ(file_text(staging_ / "ui" / "index.html"), "<h1>trang</h1>");
  EXPECT_EQ(file_text(staging_ / "bundle.json"), R"({"version":"1.4.0"})");
  EXPECT_EQ(file_text(staging_ / "engine" / "sfx" / "whoosh.wav"), "RIFF");
  EXPECT_EQ(file_text(staging_ / "engine" / "scripts" / "run.txt"), "early, its folders made for it");
  EXPECT_EQ(file_text(staging_ / "ui" / "app.js"), "second");
}

TEST_F(BundleExtractionTest, UnsafeEntriesAreRefusedAndTheEntriesBeforeThemStay) {
  // Parent escapes, absolute, drive and UNC forms, a symbolic link (mode 0120777), and a name with
  // an embedded NUL, kept by the s suffix.
  const std::vector<ZipEntry> unsafe = {
      {"../x", "x"},
      {"ui/../../x", "x"},
      {"/etc/x", "x"},
      {"\\x", "x"},
      {"\\\\server\\share\\x", "x"},
      {"C:x", "x"},
      {"c:\\x", "x"},
      {"ui/link", "/etc", 0120777},
      {"ui/in\0dex.html"s, "x"},
  };
  for (const ZipEntry& entry : unsafe) {
    // The unsafe entry sits between two safe ones: the first is already written when the refusal
    // comes, and the third is never reached.
    auto extracted = extract({{"ui/index.html", "trang"}, entry, {"bundle.json", "{}"}});
    ASSERT_FALSE(extracted) << entry.name;
    EXPECT_EQ(extracted.error(), "Gói cập nhật có đường dẫn không an toàn.") << entry.name;
    EXPECT_THAT(folder_entries(staging_), ElementsAre("ui")) << entry.name;
    EXPECT_THAT(folder_entries(staging_ / "ui"), ElementsAre("index.html")) << entry.name;
    // Nothing was written outside the staging folder, beside the archive.
    EXPECT_THAT(folder_entries(updates_.path()), ElementsAre("bundle-1.4.0.zip", "staging")) << entry.name;
  }
}

TEST_F(BundleExtractionTest, TheEngineProgramStaysRunnableAndNothingMoreIsGranted) {
  // Modes: 0100755 is a plain executable, 0106755 adds set-user-ID and set-group-ID, 0100666 is
  // world-writable.
  ASSERT_TRUE(extract({{"engine/clipmora-engine", "#!/bin/sh\n", 0100755},
                       {"engine/helper", "x", 0106755},
                       {"ui/index.html", "x", 0100666}}));
  const auto mode = [&](const char* name) { return fs::status(staging_ / name).permissions(); };
  EXPECT_NE(mode("engine/clipmora-engine") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(mode("engine/helper") & (fs::perms::set_uid | fs::perms::set_gid), fs::perms::none);
  EXPECT_EQ(mode("ui/index.html") & (fs::perms::owner_exec | fs::perms::others_write), fs::perms::none);
}

TEST_F(BundleExtractionTest, AnEmptyArchiveLeavesNoStagingFolder) {
  // A folder left by an earlier run must be gone even when the archive has no entries.
  fs::create_directories(staging_ / "left-over");
  ASSERT_TRUE(extract({}));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(BundleExtractionTest, AWrongChecksumFailsOnceTheEntryWasWrittenAndTheNextExtractionStartsAfresh) {
  // The entry's recorded checksum, 1234, does not match its data.
  auto damaged = extract({{"ui/index.html", "trang"}, {"bundle.json", "data", std::nullopt, 0, false, 1234}});
  ASSERT_FALSE(damaged);
  EXPECT_THAT(damaged.error(), StartsWith("Không giải nén được: "));
  // The check comes after writing, so the damaged file is still in staging.
  EXPECT_EQ(file_text(staging_ / "bundle.json"), "data");

  auto again = extract({{"engine/clipmora-engine", "x"}});
  ASSERT_TRUE(again) << again.error();
  // Only the new entry remains, so the earlier contents were cleared before extracting.
  EXPECT_THAT(folder_entries(staging_), ElementsAre("engine"));
}

TEST_F(BundleExtractionTest, ArchivesThatCannotBeReadAreNamed) {
  auto encrypted = extract({{"ui/index.html", "x", std::nullopt, 0, true}});
  ASSERT_FALSE(encrypted);
  EXPECT_THAT(encrypted.error(), StartsWith("Gói cập nhật hỏng: "));

  // A page in place of a zip, as a server might send instead.
  std::ofstream(archive_, std::ios::binary) << "<html>not found</html>";
  auto not_zip = extract_bundle_archive(archive_, staging_);
  ASSERT_FALSE(not_zip);
  EXPECT_THAT(not_zip.error(), StartsWith("Gói cập nhật hỏng: "));

  auto missing = extract_bundle_archive(updates_ / "missing.zip", staging_);
  ASSERT_FALSE(missing);
  // The message ends with the system's text for the failed open.
  EXPECT_EQ(missing.error(), "Không mở được gói: No such file or directory");
}

}  // namespace
}  // namespace clipmora::testing

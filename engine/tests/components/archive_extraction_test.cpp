// Unpacking component archives, the zip-slip corpus among them.

#include "components/archive_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "testing/zip_writer.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::file_text;
using testing::folder_entries;
using testing::ZipEntry;

class ArchiveExtraction : public ::testing::Test {
 protected:
  // Each call rewrites component.part with the entries' ZIP bytes, then unpacks it into the
  // staging folder.
  Status extract(const std::vector<ZipEntry>& entries, testing::ZipEnd end = testing::ZipEnd::plain) {
    std::ofstream(temp_ / "component.part", std::ios::binary) << testing::zip_archive(entries, end);
    return extract_component_archive(temp_ / "component.part", staging());
  }
  fs::path staging() const { return temp_ / "ffmpeg.new"; }

  testing::TempFolder temp_;
};

// Names are judged as text: '\' counts as a separator, "." and ".." are resolved, and a name is
// safe only while it stays inside, so "a/../x" passes but "a/../../x" does not.
TEST_F(ArchiveExtraction, UnsafeNamesAreCheckedBeforeTheyAreResolved) {
  // Absolute, UNC and drive forms are refused even without a slash ("C:x"), while a bare "C" and
  // the empty name pass.
  const std::pair<const char*, bool> names[] = {
      {"a/b/c", true},      {"./a/x", true},       {"a/../x", true},     {"a\\..\\x", true},
      {"a/./../b/../x", true}, {"a//b", true},     {"", true},           {"C", true},
      {"../x", false},      {"..\\x", false},      {"a/../../x", false}, {"a\\..\\..\\x", false},
      {"./../x", false},    {"/etc/passwd", false}, {"\\x", false},      {"\\\\server\\share\\x", false},
      {"//server/x", false}, {"C:x", false},       {"c:\\x", false},     {"Z:/x", false},
  };
  for (const auto& [name, safe] : names) EXPECT_EQ(is_safe_entry_name(name), safe) << name;
}

// Each unsafe entry sits between a good first entry and a later one: extraction stops at it, keeps
// what came before and writes nothing after.
TEST_F(ArchiveExtraction, TheZipSlipCorpusIsRefusedAndEntriesBeforeStay) {
  const ZipEntry first{"bin/ffmpeg", "program"};
  const std::vector<ZipEntry> corpus = {
      {"/etc/cron.d/evil", "x"},
      {"../outside", "x"},
      {"bin/../../outside", "x"},
      {"..\\outside", "x"},
      {"bin\\..\\..\\outside", "x"},
      {"\\outside", "x"},
      {"\\\\server\\share\\outside", "x"},
      {"C:outside", "x"},
      {"C:\\outside", "x"},
      {"link", "/etc", 0120777},           // a symbolic link, made on Unix
      {"bin/link", "../../outside", 0120777},
  };
  for (const ZipEntry& unsafe : corpus) {
    auto extracted = extract({first, unsafe, {"after", "x"}});
    ASSERT_FALSE(extracted) << unsafe.name;
    EXPECT_EQ(extracted.error(), "Tệp tải về có đường dẫn không an toàn.") << unsafe.name;
    EXPECT_EQ(file_text(staging() / "bin" / "ffmpeg"), "program") << unsafe.name;
    EXPECT_FALSE(fs::exists(staging() / "after")) << unsafe.name;
    // The test folder holds only the archive and the staging folder, so nothing was written
    // outside the destination.
    EXPECT_THAT(folder_entries(temp_.path()), ElementsAre("component.part", "ffmpeg.new")) << unsafe.name;
  }
}

TEST_F(ArchiveExtraction, ANameHoldingNulIsRefusedWhereverTheArchiveKeepsIt) {
  const ZipEntry first{"bin/ffmpeg", "program"};
  // The s suffix keeps the bytes after the NUL; built from a plain char pointer, the name would
  // end at "bin/ff".
  const std::string nul_name = "bin/ff\0probe"s;
  // "bin/\x82" is "bin/é" in the old DOS code page; the Unicode path field
  // names it in UTF-8 and is read in its place.
  const std::string nul_unicode_path = "bin/\xc3\xa9\0x"s;
  const struct {
    const char* what;
    ZipEntry unsafe;
    testing::ZipEnd end;
  } cases[] = {
      {"a NUL in the name", {.name = nul_name, .data = "x"}, testing::ZipEnd::plain},
      {"a NUL in the name, ZIP64 end records", {.name = nul_name, .data = "x"}, testing::ZipEnd::zip64},
      {"a NUL in the Unicode path", {.name = "bin/\x82", .data = "x", .unicode_path = nul_unicode_path},
       testing::ZipEnd::plain},
  };
  for (const auto& c : cases) {
    auto extracted = extract({first, c.unsafe, {"after", "x"}}, c.end);
    ASSERT_FALSE(extracted) << c.what;
    EXPECT_EQ(extracted.error(), "Tệp tải về có đường dẫn không an toàn.") << c.what;
    // No file cut short at the NUL, such as "ff", is created.
    EXPECT_THAT(folder_entries(staging() / "bin"), ElementsAre("ffmpeg")) << c.what;
    EXPECT_FALSE(fs::exists(staging() / "after")) << c.what;
  }
}

// The Unicode path field's UTF-8 name replaces the stored name, so the file lands as "é" and not
// under its code-page byte.
TEST_F(ArchiveExtraction, ZIP64EndRecordsAndUnicodePathsAreReadAsUsual) {
  auto extracted = extract({{"bin/ffmpeg", "program"}, {.name = "bin/\x82", .data = "e", .unicode_path = "bin/é"}},
                           testing::ZipEnd::zip64);
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_THAT(folder_entries(staging() / "bin"), ElementsAre("ffmpeg", "é"));
  EXPECT_EQ(file_text(staging() / "bin" / "é"), "e");
}

// A file listed before its folder gets its folders made, the later folder entry does not clear it,
// and of two entries with one name the later wins.
TEST_F(ArchiveExtraction, NamesLandWhereTheyPointInsideTheDestination) {
  auto extracted = extract({
      {"bin\\tools\\", ""},          // a folder written with backslashes
      {"bin\\tools\\ffprobe", "probe"},
      {"a/../x", "x"},
      {"./a/y", "y"},
      {"deep/er/file", "early file, folders made for it"},
      {"deep/", ""},
      {"same", "first"},
      {"same", "second"},
      {"tệp Việt", "utf-8"},
  });
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_THAT(folder_entries(staging()), ElementsAre("a", "bin", "deep", "same", "tệp Việt", "x"));
  EXPECT_EQ(file_text(staging() / "bin" / "tools" / "ffprobe"), "probe");
  EXPECT_EQ(file_text(staging() / "x"), "x");
  EXPECT_EQ(file_text(staging() / "a" / "y"), "y");
  EXPECT_EQ(file_text(staging() / "deep" / "er" / "file"), "early file, folders made for it");
  EXPECT_EQ(file_text(staging() / "same"), "second");
}

// Only the owner execute bit survives: group and others execute, setuid and world write are
// dropped, and entries with no Unix mode, like the DOS-made one, are not executable.
TEST_F(ArchiveExtraction, ProgramsKeepTheirOwnerExecuteBitAndNothingElse) {
  ASSERT_TRUE(extract({{"bin/ffmpeg", "#!/bin/sh\n", 0100755},
                       {"bin/setuid", "x", 0104777},
                       {"doc/readme", "x", 0100644},
                       {"dos-made", "x"}}));
  const auto mode = [&](const char* name) { return fs::status(staging() / name).permissions(); };
  EXPECT_NE(mode("bin/ffmpeg") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(mode("bin/ffmpeg") & (fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
  EXPECT_EQ(mode("bin/setuid") & (fs::perms::set_uid | fs::perms::others_write), fs::perms::none);
  EXPECT_EQ(mode("doc/readme") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(mode("dos-made") & fs::perms::owner_exec, fs::perms::none);
}

// An empty archive succeeds, yet it removes the staging folder left from before and creates none.
TEST_F(ArchiveExtraction, AnEmptyArchiveLeavesNoDestinationAndAnOldOneIsCleared) {
  fs::create_directories(staging() / "old");
  ASSERT_TRUE(extract({}));
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ArchiveExtraction, DamagedArchivesAndEntries) {
  auto crc = extract({{"ok", "fine"}, {"bad", "data", std::nullopt, 0, false, 1234}});
  ASSERT_FALSE(crc);
  EXPECT_THAT(crc.error(), StartsWith("Không giải nén được: "));
  // The bad entry is written in full before its check fails, so its file stays behind.
  EXPECT_EQ(file_text(staging() / "bad"), "data");  // read to its end, then found wrong

  auto encrypted = extract({{"secret", "data", std::nullopt, 0, true}});
  ASSERT_FALSE(encrypted);
  EXPECT_THAT(encrypted.error(), StartsWith("Tệp tải về hỏng: "));

  // An unsupported compression method is refused with the same prefix as an encrypted entry.
  auto imploded = extract({{"old", "data", std::nullopt, 6}});
  ASSERT_FALSE(imploded);
  EXPECT_THAT(imploded.error(), StartsWith("Tệp tải về hỏng: "));

  std::ofstream(temp_ / "component.part", std::ios::binary) << "not an archive";
  EXPECT_THAT(extract_component_archive(temp_ / "component.part", staging()).error(), StartsWith("Tệp tải về hỏng: "));
  EXPECT_THAT(extract_component_archive(temp_ / "missing.part", staging()).error(),
              StartsWith("Không mở được tệp tải: "));
}

// "bin" is first written as a file, so "bin/ffmpeg" cannot get its folder and the extraction fails
// instead of replacing that file.
TEST_F(ArchiveExtraction, AFileWhereAFolderMustGoFailsTheExtraction) {
  auto extracted = extract({{"bin", "a file"}, {"bin/ffmpeg", "x"}});
  ASSERT_FALSE(extracted);
  EXPECT_THAT(extracted.error(), StartsWith("Không giải nén được: "));
}

}  // namespace
}  // namespace clipmora

// The shared ZIP extraction speaks with its caller's messages; its rules are
// tested through each program's use of it (the engine's components, the
// shell's runtime bundles).

#include "archives/zip_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "testing/zip_writer.h"

namespace clipmora::testing {
namespace {

using ::testing::StartsWith;

// Each format marks with {} where the failure's detail goes; unsafe_name has no {}, so its error
// is exactly this text.
constexpr ZipExtractionMessages kMessages{
    .old_folder_not_removed = "cũ: {}",
    .archive_not_opened = "mở: {}",
    .archive_damaged = "hỏng: {}",
    .unsafe_name = "không an toàn",
    .not_extracted = "giải nén: {}",
};

TEST(ZipExtraction, EachFailureSpeaksWithTheCallersMessage) {
  TempFolder folder;
  const auto archive = folder / "archive.zip";
  const auto destination = folder / "out";
  // Each call overwrites the same archive file and extracts into the same destination folder.
  auto extract = [&](const std::string& bytes) {
    std::ofstream(archive, std::ios::binary) << bytes;
    return extract_zip_archive(archive, destination, kMessages);
  };

  // A missing archive fails at opening, and the operating system's text fills the placeholder.
  auto missing = extract_zip_archive(folder / "missing.zip", destination, kMessages);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "mở: No such file or directory");
  auto damaged = extract("not an archive");
  ASSERT_FALSE(damaged);
  // Only the prefix is checked; the detail after it is not pinned down.
  EXPECT_THAT(damaged.error(), StartsWith("hỏng: "));
  // An entry name that climbs out of the destination with ".." is refused as unsafe.
  auto unsafe = extract(zip_archive({{"../x", "x"}}));
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error(), "không an toàn");
  auto wrong_checksum = extract(zip_archive({{"x", "data", std::nullopt, 0, false, 1}}));
  ASSERT_FALSE(wrong_checksum);
  EXPECT_THAT(wrong_checksum.error(), StartsWith("giải nén: "));

  // This last extraction succeeds into the destination that the failed attempts used, and keeps
  // both a nested folder and UTF-8 contents.
  auto good = extract(zip_archive({{"a/b", "nội dung"}}));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(file_text(destination / "a" / "b"), "nội dung");
}

}  // namespace
}  // namespace clipmora::testing

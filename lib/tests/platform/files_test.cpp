// The file operations behind document replacement and legacy moves.

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>

#include "platform/random_uuid.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

TEST(FilesTest, ARenameWithoutReplacingLeavesAnExistingTargetAlone) {
  TempFolder folder;
  std::ofstream(folder / "from") << "new";
  std::ofstream(folder / "taken") << "old";

  auto refused = rename_without_replacing(folder / "from", folder / "taken");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_FALSE(*refused);
  EXPECT_EQ(file_text(folder / "taken"), "old");
  EXPECT_EQ(file_text(folder / "from"), "new");

  auto moved = rename_without_replacing(folder / "from", folder / "free");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(file_text(folder / "free"), "new");
  EXPECT_FALSE(std::filesystem::exists(folder / "from"));

  EXPECT_FALSE(rename_without_replacing(folder / "missing", folder / "other"));
}

TEST(FilesTest, ANewFileIsNeverMadeOverAnExistingOne) {
  TempFolder folder;
  std::ofstream(folder / "taken") << "old";
  EXPECT_FALSE(create_new_file(folder / "taken"));
  EXPECT_EQ(file_text(folder / "taken"), "old");
  auto made = create_new_file(folder / "fresh");
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(sync_file(made->get()));
  EXPECT_TRUE(sync_folder(folder.path()));
  EXPECT_FALSE(sync_folder(folder / "missing"));
}

TEST(FilesTest, WritingBytesReplacesTheWholeContent) {
  TempFolder folder;
  std::ofstream(folder / "f") << "a much longer old content";
  ASSERT_TRUE(write_file_bytes(folder / "f", "mới"));
  EXPECT_EQ(file_text(folder / "f"), "mới");
  EXPECT_FALSE(write_file_bytes(folder / "missing" / "f", "x"));
}

TEST(FilesTest, AnOwnerOnlyFolderIsMadeWithItsParentsAndClosedToOthers) {
  TempFolder folder;
  const auto private_folder = folder / "a" / "b" / "updates";
  ASSERT_TRUE(create_owner_only_folder(private_folder));
  struct stat status {};
  ASSERT_EQ(::stat(private_folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "a").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & 0055, 0u);  // the parents keep the usual mode

  // An existing folder is taken as it is; a file of that name is refused.
  EXPECT_TRUE(create_owner_only_folder(private_folder));
  std::ofstream(folder / "file") << "x";
  auto refused = create_owner_only_folder(folder / "file");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists");
}

// A FIFO would block the open until a writer came, a device would be read
// forever: a document is read only when it is a regular file.
TEST(FilesTest, OnlyARegularFileIsReadAsADocument) {
  TempFolder folder;
  std::ofstream(folder / "document") << "nội dung";
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero");
  std::filesystem::create_symlink(folder / "document", folder / "link");
  std::filesystem::create_directories(folder / "folder");

  EXPECT_EQ(read_file_bytes(folder / "document").value(), "nội dung");
  EXPECT_EQ(read_file_bytes(folder / "link").value(), "nội dung");
  for (const char* special : {"fifo", "zero", "folder"}) {
    auto read = read_file_bytes(folder / special);
    ASSERT_FALSE(read) << special;
    EXPECT_EQ(read.error(), kNotARegularFileText) << special;
  }
  EXPECT_FALSE(read_file_bytes(folder / "missing"));
}

TEST(RandomUuidTest, IsAFreshVersionFourUuidInLowerCase) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto uuid = random_uuid_v4();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    EXPECT_TRUE(is_uuid(uuid)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace clipmora::testing

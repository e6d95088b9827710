// The file operations behind document replacement and legacy moves.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/utf8_text.h"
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

// The metadata tells a file written over in place, which stays the same
// file, from another file of the same size and time moved into its name.
TEST(FilesTest, MetadataTellsAFileMovedIntoTheNameFromTheOneItReplaced) {
  TempFolder folder;
  std::ofstream(folder / "model") << "first";
  std::ofstream(folder / "other") << "other";
  const auto first = file_metadata(folder / "model");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size_bytes, 5u);
  EXPECT_EQ(*file_metadata(folder / "model"), *first);

  std::ofstream(folder / "model", std::ios::trunc) << "again";
  std::filesystem::last_write_time(folder / "model", std::filesystem::last_write_time(folder / "other"));
  const auto rewritten = file_metadata(folder / "model");
  ASSERT_TRUE(rewritten) << rewritten.error();
  EXPECT_EQ(rewritten->device, first->device);
  EXPECT_EQ(rewritten->inode, first->inode);

  std::filesystem::rename(folder / "other", folder / "model");
  const auto moved_in = file_metadata(folder / "model");
  ASSERT_TRUE(moved_in) << moved_in.error();
  EXPECT_EQ(moved_in->size_bytes, rewritten->size_bytes);
  EXPECT_EQ(moved_in->modified_seconds, rewritten->modified_seconds);
  EXPECT_EQ(moved_in->modified_nanoseconds, rewritten->modified_nanoseconds);
  EXPECT_NE(*moved_in, *rewritten);

  EXPECT_EQ(file_metadata(folder / "missing").error(), "No such file or directory");
}

TEST(FilesTest, AFileIsCopiedWithItsBitsIntoANewFileOnly) {
  TempFolder folder;
  const std::string content(600 * 1024, 'c');  // more than one read's worth
  std::ofstream(folder / "program") << content;
  std::filesystem::permissions(folder / "program", std::filesystem::perms(0754));

  ASSERT_TRUE(copy_file_to_new(folder / "program", folder / "copy"));
  EXPECT_EQ(file_text(folder / "copy"), content);
  struct stat copied {};
  ASSERT_EQ(::stat((folder / "copy").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0754u);

  std::ofstream(folder / "taken") << "old";
  EXPECT_EQ(copy_file_to_new(folder / "program", folder / "taken").error(), "File exists");
  EXPECT_EQ(file_text(folder / "taken"), "old");
  std::filesystem::create_symlink(folder / "program", folder / "link");
  EXPECT_FALSE(copy_file_to_new(folder / "link", folder / "from-link"));
  EXPECT_FALSE(std::filesystem::exists(folder / "from-link"));
}

// /dev/full takes no byte: every write fails as on a disk without room.
TEST(FilesTest, ACopyOntoAFullDiskSaysSo) {
  TempFolder folder;
  std::ofstream(folder / "model.bin") << std::string(300 * 1024, 'm');
  auto from = open_regular_file_for_reading(folder / "model.bin");
  ASSERT_TRUE(from) << from.error();
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.is_open());
  EXPECT_EQ(copy_open_file(from->get(), full.get()).error(), "No space left on device");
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

// A path resolved and checked a moment ago opens that very file or nothing:
// no link is followed anywhere on it, a folder on the way included.
TEST(FilesTest, AFileOpenedWithoutFollowingLinksIsTheOneAtExactlyItsNames) {
  TempFolder temp;
  const std::filesystem::path folder = std::filesystem::canonical(temp.path());
  std::filesystem::create_directories(folder / "inner");
  std::filesystem::create_directories(folder / "outside");
  std::ofstream(folder / "inner/document") << "nội dung";
  std::ofstream(folder / "outside/document") << "bên ngoài";
  std::filesystem::create_symlink(folder / "inner/document", folder / "inner/link");
  std::filesystem::create_directory_symlink(folder / "outside", folder / "linked");
  std::filesystem::create_directory_symlink(folder, folder / "inner/up");
  ASSERT_EQ(::mkfifo((folder / "inner/fifo").c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::optional<std::string> content;  // none: refused
    std::string_view error = {};         // when only one text is right
  };
  const std::vector<Case> cases = {
      {(folder / "inner/document").string(), "nội dung"},
      {(folder / "inner//document").string(), "nội dung"},
      {(folder / "inner/link").string(), std::nullopt},
      {(folder / "linked/document").string(), std::nullopt},
      {(folder / "inner/up/outside/document").string(), std::nullopt},
      {(folder / "inner/fifo").string(), std::nullopt, kNotARegularFileText},
      {(folder / "inner").string(), std::nullopt, kNotARegularFileText},
      {(folder / "inner/missing").string(), std::nullopt},
      {(folder / "inner/../outside/document").string(), std::nullopt},
      {(folder / "inner/./document").string(), std::nullopt},
      {(folder / "inner/document").string() + "/", std::nullopt},
      {"inner/document", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    auto file = open_regular_file_without_following_links(c.path);
    if (c.content) {
      ASSERT_TRUE(file) << c.path << ": " << file.error();
      EXPECT_EQ(read_open_file(file->get()).value(), *c.content) << c.path;
    } else {
      EXPECT_FALSE(file) << c.path;
      if (!file && !c.error.empty()) EXPECT_EQ(file.error(), c.error) << c.path;
    }
  }
}

// Temporary and part files add a UUID and an extension to a document's
// stem; the stem is cut so that the whole name fits the folder's file
// system. A USB stick's FAT or exFAT reports 1,530 bytes (its 255
// characters, each up to six bytes) while it takes 255 characters, so no
// name may pass 255 bytes whatever a folder reports.
TEST(FilesTest, AStemIsCutSoThatItsNameFitsTheFolderAndNeverPasses255Bytes) {
  struct Case {
    long reported;
    std::size_t longest;
  };
  const Case cases[] = {
      {1530, 255},  // FAT and exFAT
      {255, 255},   // ext4, tmpfs
      {143, 143},   // a file system with shorter names
      {-1, 255},    // the folder cannot tell
      {0, 255},
  };
  constexpr std::size_t kAround = 42;  // ".", "." and a UUID and ".tmp"
  std::string ascii(300, 'a');
  std::string vietnamese;
  for (int i = 0; i < 100; ++i) vietnamese += "ệ";  // three bytes a letter
  for (const Case& c : cases) {
    for (const std::string& stem : {ascii, vietnamese}) {
      SCOPED_TRACE(::testing::Message() << c.reported << " " << stem.substr(0, 3));
      const std::string kept = stem_fitting_reported_name(stem, kAround, c.reported);
      EXPECT_TRUE(stem.starts_with(kept));
      EXPECT_TRUE(is_valid_utf8(kept));
      EXPECT_LE(kept.size() + kAround, c.longest);
      EXPECT_GT(kept.size() + kAround + 3, c.longest);  // cut at most within its last letter
    }
    EXPECT_EQ(stem_fitting_reported_name("ngắn", kAround, c.reported), "ngắn");
  }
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

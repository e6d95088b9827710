// The protection of stored API keys under the user's master key.

#include "ai/key_protection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Exercises MasterKeyProtection, which seals API key text into a blob with a master key kept as a
// file in a given folder, and opens such blobs again. The first call to protect creates the folder
// and a 32-byte master.key file, both with owner-only permissions. Each protection() call builds a
// fresh object over the same temporary folder, so opening with it checks what a later start would
// read from disk. Objects kept as `running` hold the key in memory across changes to the file.
// That lets the tests cover a file removed while running, a file replaced with other bytes,
// permissions that are too wide, blobs that were altered, and a missing folder.
class KeyProtectionTest : public ::testing::Test {
 protected:
  std::filesystem::path key_folder() const { return root_ / "keys"; }
  std::filesystem::path key_file() const { return key_folder() / "master.key"; }
  // Each call builds a new object over the same folder, so it must read the master key from disk
  // as a later start would.
  MasterKeyProtection protection() const { return MasterKeyProtection(key_folder()); }

  TempFolder root_;
};

std::filesystem::perms permissions_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions();
}

TEST_F(KeyProtectionTest, AProtectedKeyOpensAgainAndNeverShowsItsText) {
  const std::string key = "sk-proj-Thử khóa bí mật 1234567890";
  const auto first = protection().protect(key);
  const auto second = protection().protect(key);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*first, *second) << "every protection draws a fresh nonce";
  // Neither part of the key text appears in the sealed blob.
  EXPECT_THAT(*first, Not(HasSubstr("Thử khóa")));
  EXPECT_THAT(*first, Not(HasSubstr("1234567890")));

  // A fresh object reads the same master key from its file.
  for (const auto& blob : {*first, *second}) {
    auto opened = protection().unprotect(blob);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, key);
  }
}

TEST_F(KeyProtectionTest, TheMasterKeyIsMadeOnceForItsOwnerOnly) {
  ASSERT_TRUE(protection().protect("k"));
  ASSERT_TRUE(std::filesystem::is_regular_file(key_file()));
  // The key file is readable and writable by its owner only, and the folder is open to its owner
  // only.
  EXPECT_EQ(permissions_of(key_file()), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(permissions_of(key_folder()), std::filesystem::perms::owner_all);
  const std::string master = file_text(key_file());
  // The master key file is exactly 32 bytes.
  EXPECT_EQ(master.size(), 32u);
  ASSERT_TRUE(protection().protect("k"));
  // A second object finds the file and keeps its bytes rather than making a new key.
  EXPECT_EQ(file_text(key_file()), master);
}

// A key sealed after the master key file went must still open after the
// next start, so the file is written back with the key in memory.
TEST_F(KeyProtectionTest, AMasterKeyFileRemovedWhileRunningIsWrittenBackBeforeSealing) {
  const MasterKeyProtection running = protection();
  const auto before = running.protect("khóa trước");
  ASSERT_TRUE(before) << before.error();
  const std::string master = file_text(key_file());
  // The first round removes only the file, the second the whole folder. In both rounds the running
  // object writes its in-memory key back with the same bytes and permissions.
  for (const auto& removed : {key_file(), key_folder()}) {
    std::filesystem::remove_all(removed);
    const auto after = running.protect("khóa sau");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(file_text(key_file()), master) << removed;
    EXPECT_EQ(permissions_of(key_file()), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only master.key remains, so nothing used while writing it is left behind.
    EXPECT_EQ(folder_entries(key_folder()), std::vector<std::string>{"master.key"}) << "no temporary file is left";
    // What the next start reads.
    for (const auto& [blob, key] : {std::pair{*after, "khóa sau"}, std::pair{*before, "khóa trước"}}) {
      const auto opened = protection().unprotect(blob);
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_EQ(*opened, key);
    }
  }
}

TEST_F(KeyProtectionTest, AMasterKeyFileHoldingAnotherKeyRefusesSealing) {
  const MasterKeyProtection running = protection();
  const auto before = running.protect("khóa trước");
  ASSERT_TRUE(before) << before.error();
  // These are the same 32 bytes in length as a real master key, so only the content differs from
  // the key held in memory.
  const std::string other(32, 'o');
  std::filesystem::remove(key_file());
  ASSERT_TRUE(std::ofstream(key_file()) << other);
  // Owner-only permissions keep the permission rule from firing, leaving the different content as
  // the cause of refusal.
  std::filesystem::permissions(key_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto refused = running.protect("khóa sau");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("đã bị thay bằng một khóa khác"));
  EXPECT_EQ(file_text(key_file()), other) << "the file is left as it was";
  // The key in memory still opens what was sealed before the swap.
  const auto opened = running.unprotect(*before);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, "khóa trước") << "what was stored still opens in this run";
}

TEST_F(KeyProtectionTest, OpeningNeverMakesAMasterKey) {
  // No master key exists yet, so opening fails and does not create the folder.
  auto opened = protection().unprotect(std::string(40, 'x'));
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error(), HasSubstr("Chưa có khóa chủ"));
  EXPECT_FALSE(std::filesystem::exists(key_folder()));
}

TEST_F(KeyProtectionTest, AMasterKeyOthersCanReadIsRefused) {
  ASSERT_TRUE(protection().protect("k"));
  ::chmod(key_file().c_str(), 0640);
  // With mode 0640 the group can read the file, and a fresh object then refuses both to seal and
  // to open.
  const auto protected_again = MasterKeyProtection(key_folder()).protect("k");
  ASSERT_FALSE(protected_again);
  EXPECT_THAT(protected_again.error(), HasSubstr("người khác không được đọc"));
  EXPECT_FALSE(MasterKeyProtection(key_folder()).unprotect(std::string(40, 'x')));
}

TEST_F(KeyProtectionTest, ABlobOfAnotherUserOrChangedOnDiskDoesNotOpen) {
  const auto blob = protection().protect("khóa");
  ASSERT_TRUE(blob);
  // A different folder holds its own master key.
  const auto foreign = MasterKeyProtection(root_ / "other-user").protect("khóa");
  ASSERT_TRUE(foreign);

  std::string flipped = *blob;
  // One bit in the middle of the blob is flipped.
  flipped[flipped.size() / 2] ^= 0x01;
  // A blob under another master key, a flipped blob, a truncated prefix and an empty string all
  // fail with the same message.
  for (const auto& wrong : {*foreign, flipped, blob->substr(0, 27), std::string()}) {
    auto opened = protection().unprotect(wrong);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Dữ liệu không khớp với khóa chủ của người dùng này.");
  }
}

TEST_F(KeyProtectionTest, WithoutAKnownFolderNothingIsProtected) {
  // With no folder, neither sealing nor opening succeeds.
  const MasterKeyProtection nowhere(std::nullopt);
  EXPECT_FALSE(nowhere.protect("k"));
  EXPECT_FALSE(nowhere.unprotect("k"));
}

}  // namespace
}  // namespace clipmora::testing

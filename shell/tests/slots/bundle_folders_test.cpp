/*
 * Checks the folder work on bundles made by write_bundle in a TempFolder.
 * validate_bundle_directory names the first missing required file, replace_directory empties the
 * target and copies the source into it, and copy_directory_tree copies without clearing.
 * tree_listing gives each relative path as a file with its text, a folder, or a link with its
 * target, so whole trees are compared at once.
 */
#include "slots/bundle_folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_bundles.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// Each case damages a fresh bundle. The entry page is checked before the engine, and a link to an
// existing file passes. A folder, a dangling link or only a .exe name fails.
TEST(ValidateBundleDirectoryTest, NamesTheFirstMissingFileOfTheEntryPageAndTheEngineProgram) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string missing;  // below the bundle; empty: usable
  };
  const std::vector<Case> cases = {
      {"whole", [](const fs::path&) {}, ""},
      {"entry page linked to a file", [](const fs::path& b) {
         fs::rename(b / "ui/index.html", b / "ui/page.html");
         fs::create_symlink("page.html", b / "ui/index.html");
       }, ""},
      {"no entry page", [](const fs::path& b) { fs::remove(b / "ui/index.html"); }, "/ui/index.html"},
      {"entry page is a folder, engine missing too", [](const fs::path& b) {
         fs::remove(b / "ui/index.html");
         fs::create_directory(b / "ui/index.html");
         fs::remove(b / "engine/clipmora-engine");
       }, "/ui/index.html"},
      {"entry page is a dangling link", [](const fs::path& b) {
         fs::remove(b / "ui/index.html");
         fs::create_symlink("gone.html", b / "ui/index.html");
       }, "/ui/index.html"},
      {"no engine program", [](const fs::path& b) { fs::remove(b / "engine/clipmora-engine"); },
       "/engine/clipmora-engine"},
      {"engine program is a folder", [](const fs::path& b) {
         fs::remove(b / "engine/clipmora-engine");
         fs::create_directory(b / "engine/clipmora-engine");
       }, "/engine/clipmora-engine"},
      {"engine program with the Windows name only", [](const fs::path& b) {
         fs::rename(b / "engine/clipmora-engine", b / "engine/clipmora-engine.exe");
       }, "/engine/clipmora-engine"},
  };
  // A fresh folder per case, so one case's damage never reaches the next.
  for (const auto& c : cases) {
    testing::TempFolder folder;
    const fs::path bundle = folder / "bundle";
    testing::write_bundle(bundle, "0.3.1", "<p>a</p>");
    c.damage(bundle);
    auto status = validate_bundle_directory(bundle);
    if (c.missing.empty()) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.error();
    } else {
      ASSERT_FALSE(status.ok()) << c.name;
      // The error is the invalid-bundle prefix followed by the full path of the missing file.
      EXPECT_EQ(status.error(), "Gói chạy không hợp lệ: thiếu " + bundle.string() + c.missing) << c.name;
    }
  }
}

class ReplaceDirectoryTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  fs::path source = folder / "staging";
  // In some tests the target does not exist yet, and replace_directory makes it along with its
  // parent folders.
  fs::path target = folder / "bundles/slots/b";
};

// Old files the source lacks are gone afterwards, and the listing must match exactly. The engine's
// permission bits come out as 0744.
TEST_F(ReplaceDirectoryTest, MakesTheTargetAnExactCopyAndKeepsTheEngineExecutable) {
  testing::write_bundle(source, "0.3.1", "<p>mới</p>");
  testing::write_text(source / "ui/assets/app.js", "console.log(1)");
  testing::write_text(target / "ui/index.html", "<p>cũ</p>");
  testing::write_text(target / "ui/old.js", "old");
  testing::write_text(target / "engine/old/models.bin", "old");

  ASSERT_TRUE(replace_directory(source, target).ok());

  // engine/scripts has no entries, yet it is copied as a folder.
  const std::map<std::string, std::string> expected = {
      {"bundle.json", "file {\"version\":\"0.3.1\"}"},
      {"engine", "folder"},
      {"engine/clipmora-engine", "file #!/bin/sh\n"},
      {"engine/scripts", "folder"},
      {"engine/sfx", "folder"},
      {"engine/sfx/whoosh.wav", "file RIFF"},
      {"ui", "folder"},
      {"ui/assets", "folder"},
      {"ui/assets/app.js", "file console.log(1)"},
      {"ui/index.html", "file <p>mới</p>"},
  };
  EXPECT_EQ(testing::tree_listing(target), expected);
  struct stat engine {};
  ASSERT_EQ(::stat((target / "engine/clipmora-engine").c_str(), &engine), 0);
  EXPECT_EQ(engine.st_mode & 0777, 0744u);
  EXPECT_TRUE(validate_bundle_directory(target).ok());
}

// Links keep their target text, so the relative app.js still resolves inside the copy. Absolute
// links out of the tree are copied as they are, and the folder one points to is not walked.
TEST_F(ReplaceDirectoryTest, CopiesLinksAsLinksWithoutReadingWhatTheyPointTo) {
  testing::write_bundle(source, "0.3.1", "<p>a</p>");
  testing::write_text(source / "ui/app.1.js", "one");
  fs::create_symlink("app.1.js", source / "ui/app.js");
  testing::write_text(folder / "private/secret.txt", "bí mật");
  fs::create_symlink(folder / "private/secret.txt", source / "ui/secret.txt");
  fs::create_symlink(folder / "private", source / "ui/private");

  ASSERT_TRUE(replace_directory(source, target).ok());

  const auto listing = testing::tree_listing(target);
  EXPECT_EQ(listing, testing::tree_listing(source));
  EXPECT_EQ(listing.at("ui/app.js"), "link app.1.js");
  EXPECT_EQ(testing::file_text(target / "ui/app.js"), "one");
  EXPECT_EQ(listing.at("ui/secret.txt"), "link " + (folder / "private/secret.txt").string());
  EXPECT_EQ(listing.at("ui/private"), "link " + (folder / "private").string());
  EXPECT_FALSE(listing.contains("ui/private/secret.txt"));
}

// Even when the source cannot be listed, the target ends up an empty folder. The error carries
// only the system's text, with no prefix.
TEST_F(ReplaceDirectoryTest, ASourceThatCannotBeListedLeavesTheTargetEmpty) {
  testing::write_bundle(target, "0.2.0", "<p>cũ</p>");
  auto status = replace_directory(folder / "missing", target);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(testing::folder_entries(target).empty());
}

// A target that is a link to a folder is replaced by a real folder, and the folder it linked to
// keeps its file.
TEST_F(ReplaceDirectoryTest, ATargetThatIsALinkIsReplacedAndWhatItPointedToIsLeftAlone) {
  testing::write_bundle(source, "0.3.1", "<p>mới</p>");
  const fs::path elsewhere = folder / "elsewhere";
  testing::write_text(elsewhere / "keep.txt", "giữ");
  fs::create_directories(target.parent_path());
  fs::create_directory_symlink(elsewhere, target);

  ASSERT_TRUE(replace_directory(source, target).ok());

  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(testing::bundle_page(target), "<p>mới</p>");
  EXPECT_EQ(testing::folder_entries(elsewhere), std::vector<std::string>{"keep.txt"});
}

// copy_directory_tree does not clear the target. Names already taken by links make it fail with
// EEXIST instead of writing through them, so the outside folder stays unchanged.
TEST_F(ReplaceDirectoryTest, CopyingIntoATakenNameFailsRatherThanWritingThroughALink) {
  testing::write_bundle(source, "0.3.1", "<p>mới</p>");
  testing::write_text(folder / "outside/page.html", "ngoài");
  fs::create_directories(target / "ui");
  fs::create_symlink(folder / "outside/page.html", target / "ui/index.html");
  fs::create_directory_symlink(folder / "outside", target / "engine");

  auto status = copy_directory_tree(source, target);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "File exists");
  EXPECT_EQ(testing::tree_listing(folder / "outside"),
            (std::map<std::string, std::string>{{"page.html", "file ngoài"}}));
}

// Reading a named pipe waits for a writer, so the copy must fail instead of hanging.
TEST_F(ReplaceDirectoryTest, APipeInTheSourceFailsTheCopyInsteadOfBlockingOnIt) {
  testing::write_bundle(source, "0.3.1", "<p>a</p>");
  ASSERT_EQ(::mkfifo((source / "ui/pipe").c_str(), 0644), 0);
  EXPECT_FALSE(replace_directory(source, target).ok());
}

}  // namespace
}  // namespace clipmora

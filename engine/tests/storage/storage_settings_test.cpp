// Choosing, resetting and showing the storage root.

#include "storage/storage_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "storage/storage_root.h"
#include "support/project_fixtures.h"
#include "testing/forked_child.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class StorageSettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path settings_file() const { return directories_.config_dir / "storage-settings.json"; }
  // Creates the configuration folder first, because the stream does not create parent folders. The
  // text goes in unchecked, so a test can plant a malformed or foreign settings file.
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(directories_.config_dir);
    std::ofstream(settings_file()) << text;
  }

  TempFolder root_;
  // Declared after root_ so it is built from an already created temporary folder; members
  // initialise in declaration order.
  EngineDirectories directories_ = directories_under(root_.path());
};

// With no settings file the paths fall back to the data folder and its subfolders, and custom is
// false. The call also creates the analysis-cache folder and the configuration folder.
TEST_F(StorageSettingsTest, WithoutSettingsTheViewIsTheDataFolder) {
  auto paths = storage_paths(directories_);
  ASSERT_TRUE(paths) << paths.error();
  const auto data = directories_.data_dir;
  EXPECT_EQ(paths->root_directory, data.string());
  EXPECT_EQ(paths->projects_directory, (data / "projects").string());
  EXPECT_EQ(paths->cache_directory, (data / "analysis-cache").string());
  EXPECT_EQ(paths->logs_directory, (data / "logs").string());
  EXPECT_FALSE(paths->custom);
  EXPECT_TRUE(std::filesystem::is_directory(data / "analysis-cache"));
  EXPECT_TRUE(std::filesystem::is_directory(directories_.config_dir));
}

// The input has surrounding whitespace and a "." through a symlink. It must be trimmed, created
// and resolved: link/./new/root becomes real/new/root. The new folders are checked through the
// link path, which reaches the same place. The settings file must hold exactly the canonical path,
// and it must be the only entry left in the configuration folder.
TEST_F(StorageSettingsTest, AChosenFolderIsCreatedCanonicalAndRemembered) {
  std::filesystem::create_directories(root_ / "real");
  std::filesystem::create_directory_symlink(root_ / "real", root_ / "link");
  auto chosen = root_ / "link" / "new" / "root";
  auto paths = set_storage_root(directories_, "  " + (root_ / "link" / "." / "new" / "root").string() + "\t\n");
  ASSERT_TRUE(paths) << paths.error();
  const auto canonical = root_ / "real" / "new" / "root";
  EXPECT_EQ(paths->root_directory, canonical.string());
  EXPECT_EQ(paths->logs_directory, (canonical / "logs").string());
  EXPECT_TRUE(paths->custom);
  for (const char* folder : {"projects", "analysis-cache", "logs"}) {
    EXPECT_TRUE(std::filesystem::is_directory(chosen / folder)) << folder;
  }
  EXPECT_EQ(file_text(settings_file()),
            "{\n  \"schemaVersion\": 1,\n  \"rootDirectory\": \"" + canonical.string() + "\"\n}");
  EXPECT_THAT(folder_entries(directories_.config_dir), ElementsAre("storage-settings.json"));
  EXPECT_EQ(*resolve_storage_root(directories_), canonical);

  // The data folder itself, chosen, still counts as a custom root.
  std::filesystem::create_directories(directories_.data_dir);
  auto same = set_storage_root(directories_, directories_.data_dir.string());
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(same->custom);
  // Compared with the canonical form, since a chosen root is always stored resolved even when it
  // is the default folder.
  EXPECT_EQ(same->root_directory, std::filesystem::canonical(directories_.data_dir).string());
}

// The message is matched as a prefix, because failures to create a folder append the system's own
// reason.
struct RefusedRootCase {
  std::string directory;
  std::string message_start;
};

// A valid old settings file is planted first, and every refused case must leave it byte for byte.
// The blank case includes non-breaking and ideographic spaces, so Unicode spaces count as blank. A
// drive-letter form counts as relative. An existing regular file, or a path below one, cannot be
// created as a folder.
TEST_F(StorageSettingsTest, RefusesARootThatCannotBeAFolderAndKeepsTheOldSettings) {
  write_settings(R"({"schemaVersion":1,"rootDirectory":"/old/root"})");
  std::ofstream(root_ / "a-file") << "x";
  const std::vector<RefusedRootCase> cases = {
      {"", "Chưa chọn thư mục lưu trữ."},
      {" \t\u00a0\u3000", "Chưa chọn thư mục lưu trữ."},
      {"relative/root", "Thư mục lưu trữ phải là đường dẫn tuyệt đối."},
      {"C:folder", "Thư mục lưu trữ phải là đường dẫn tuyệt đối."},
      {(root_ / "a-file").string(), "Không tạo được thư mục lưu trữ: "},
      {(root_ / "a-file" / "below").string(), "Không tạo được thư mục lưu trữ: "},
  };
  for (const auto& [directory, message_start] : cases) {
    auto paths = set_storage_root(directories_, directory);
    ASSERT_FALSE(paths) << directory;
    EXPECT_THAT(paths.error(), StartsWith(message_start)) << directory;
    EXPECT_EQ(file_text(settings_file()), R"({"schemaVersion":1,"rootDirectory":"/old/root"})") << directory;
  }
}

// An extra "note" key makes the whole file invalid, and the view fails with the parser's position.
// Reset removes the file and succeeds a second time with nothing left to remove. A later set
// succeeds over the unparseable "{", so setting overwrites without reading the old file.
TEST_F(StorageSettingsTest, ABrokenSettingsFileFailsTheViewUntilItIsSetOrReset) {
  write_settings(R"({"schemaVersion":1,"rootDirectory":"/r","note":"x"})");
  auto broken = storage_paths(directories_);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(),
            "Thiết lập thư mục lưu trữ bị lỗi: unknown field `note`, expected `schemaVersion` or `rootDirectory` at "
            "line 1 column 46");

  auto reset = reset_storage_root(directories_);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_FALSE(reset->custom);
  EXPECT_EQ(reset->root_directory, directories_.data_dir.string());
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  ASSERT_TRUE(reset_storage_root(directories_));  // nothing to remove

  write_settings("{");
  auto set = set_storage_root(directories_, (root_ / "fresh").string());
  ASSERT_TRUE(set) << set.error();
  EXPECT_TRUE(set->custom);
}

// A folder at the settings path makes the final replacement fail. The configuration folder must
// still list only that entry, so no temporary file is left behind. Under /proc/self even root
// cannot create the temporary file, which gives the second, earlier error.
TEST_F(StorageSettingsTest, ASettingsFileThatCannotBeReplacedIsReported) {
  std::filesystem::create_directories(settings_file());  // a folder stands in the file's place
  auto written = write_storage_config(directories_.config_dir, StorageConfig{1, "/x"});
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), StartsWith("Không thay được thiết lập lưu trữ: "));
  EXPECT_THAT(folder_entries(directories_.config_dir), ElementsAre("storage-settings.json"));

  // A file system that refuses every new file, to root as well.
  auto refused = write_storage_config("/proc/self", StorageConfig{1, "/x"});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("Không tạo được thiết lập lưu trữ tạm: "));
}

// Exit code the forked child returns when it cannot build the situation. It is kept apart from 0
// and 1 so the parent can skip the case instead of failing it.
constexpr int kCannotArrange = 77;

// The folder on a read-only file system: a read-only bind mount of it in a
// mount namespace of the child's own.
bool mount_read_only(const std::filesystem::path& folder) {
  const char* path = folder.c_str();
  // Making every mount private first keeps the bind mount out of the parent's namespace. A
  // read-only bind needs a separate remount, because a bind mount does not apply MS_RDONLY when it
  // is first created. Without the needed privilege the first failing call returns false.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(path, path, nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The folder closed to the child: without the capabilities that let root
// pass over permissions, a folder of mode 000 cannot be looked into.
bool close_to_child(const std::filesystem::path& folder) {
  // Version 3 of the capability header uses two data words. Both capabilities dropped here are
  // below 32, so only data[0] is changed. Only the effective set is lowered, then the folder is
  // set to mode 000.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  return ::syscall(SYS_capset, &header, data) == 0 && ::chmod(folder.c_str(), 0) == 0;
}

// The first call creates the configuration folder. Each case runs in a forked child, so its mount
// namespace and lowered capabilities never reach the test process. The child prints the reset's
// error to its standard error and returns 0 only for a default, non-custom view.
TEST_F(StorageSettingsTest, ResetWithoutASettingsFileSucceedsWhereTheFolderCannotBeChanged) {
  ASSERT_TRUE(storage_paths(directories_));  // the configuration folder exists, without a settings file
  const struct {
    const char* name;
    bool (*arrange)(const std::filesystem::path&);
  } cases[] = {{"a read-only file system", mount_read_only}, {"a folder closed to the engine", close_to_child}};
  for (const auto& [name, arrange] : cases) {
    // The function pointer is copied through an init-capture, since a structured binding cannot be
    // named in a lambda capture before C++20.
    auto exit_code = exit_status_in_forked_child([&, arrange = arrange] {
      if (!arrange(directories_.config_dir)) return kCannotArrange;
      auto reset = reset_storage_root(directories_);
      if (!reset) std::fprintf(stderr, "%s\n", reset.error().c_str());
      return reset && !reset->custom && reset->root_directory == directories_.data_dir.string() ? 0 : 1;
    });
    // The chmod to 000 in the child changes the real folder and survives the child. Access is
    // restored before the next case and before the temporary folder is cleaned up.
    std::filesystem::permissions(directories_.config_dir, std::filesystem::perms::owner_all);
    if (exit_code == kCannotArrange) {
      // A skipped case is only printed, and the test still passes.
      std::printf("[ SKIPPED  ] %s: cannot be made here\n", name);
      continue;
    }
    EXPECT_EQ(exit_code, 0) << name;
  }
}

}  // namespace
}  // namespace clipmora::testing

// Opening folders in the file manager.

#include "tools/folder_opener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "support/fake_folder_opener.h"
#include "support/fake_tools.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A name that contains shell syntax is still only a path that does not exist. A plain file is
// refused with the same message, and the file manager is never asked for either one.
TEST(FolderOpener, OnlyAnExistingFolderIsShown) {
  TempFolder root;
  FakeTools tools;
  auto missing = open_in_explorer(tools, root / "missing; rm -rf x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Thư mục không tồn tại: " + (root / "missing; rm -rf x").string());
  std::ofstream(root / "file") << "x";
  EXPECT_EQ(open_in_explorer(tools, root / "file").error(), "Thư mục không tồn tại: " + (root / "file").string());
  EXPECT_THAT(tools.opened_folders(), IsEmpty());

  ASSERT_TRUE(open_in_explorer(tools, root.path()));
  EXPECT_THAT(tools.opened_folders(), ElementsAre(root.path()));
}

// The start failure of the file manager is passed through behind the fixed prefix.
TEST(FolderOpener, AFileManagerThatCannotStartIsReported) {
  TempFolder root;
  FakeTools tools;
  tools.break_file_manager("No such file or directory");
  EXPECT_EQ(open_in_explorer(tools, root.path()).error(), "Không mở được thư mục: No such file or directory");
}

// The engine's own runner hands the folder to the file manager as one
// argument, never read by a shell.
TEST(FolderOpener, TheEnginesRunnerPassesTheFolderAsOneArgument) {
  // The fake file manager records the arguments it receives. A folder name with quotes, $( ) and
  // backticks must arrive unchanged as exactly one argument.
  TempFolder root;
  FakeFolderOpener opener(root.path());
  InstalledToolDirs tool_dirs;
  load_tool_directories(root.path(), tool_dirs);
  const InstalledToolRunner tools(tool_dirs);
  const auto odd = root / "it's $(odd) `name`";
  std::filesystem::create_directories(odd);
  ASSERT_TRUE(open_in_explorer(tools, odd));
  EXPECT_THAT(opener.wait_for_arguments(1), ElementsAre(odd.string()));
}

TEST(FolderOpener, TheEnginesRunnerNamesAFileManagerThatCannotRun) {
  TempFolder root;
  const auto bin = root / "tools" / "file-manager";
  std::filesystem::create_directories(bin);
  // The script exists but is not executable, so the launch fails with EACCES and the message names
  // the program.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\n";  // not executable
  std::ofstream(root / "tools" / "installed.json")
      << R"({"tools":{"file-manager":{"version":"1","binDir":")" << bin.string() << R"("}}})";
  InstalledToolDirs tool_dirs;
  load_tool_directories(root.path(), tool_dirs);
  EXPECT_EQ(open_in_explorer(InstalledToolRunner(tool_dirs), root.path()).error(),
            "Không mở được thư mục: không chạy được xdg-open: " + std::generic_category().message(EACCES));
}

}  // namespace
}  // namespace clipmora::testing

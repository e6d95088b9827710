// The installed tools file and the launcher of external tools.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/pipes.h"
#include "testing/temp_folder.h"
#include "tools/installed_tool_dirs.h"
#include "tools/tool_launcher.h"

namespace clipmora::testing {
namespace {

class InstalledToolsTest : public ::testing::Test {
 protected:
  void write_installed(const std::string& text) {
    std::filesystem::create_directories(root_ / "tools");
    std::ofstream(root_ / "tools" / "installed.json") << text;
  }

  std::filesystem::path make_folder(const std::string& name) {
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }

  TempFolder root_;
  InstalledToolDirs tool_dirs_;
};

struct InstalledCase {
  std::string text;
  std::map<std::string, InstalledTool> expected;
};

// Extra keys are ignored. A tool may also be given as a [version, binDir] array, and the top level
// may be an array. A missing binDir, text after the JSON, or an empty file yields no tools at all.
TEST_F(InstalledToolsTest, ReadsTheToolsOrNothingWhenTheFileIsInvalid) {
  const std::map<std::string, InstalledTool> one{{"ffmpeg", {"7.1", "/t/ffmpeg/bin"}}};
  const std::vector<InstalledCase> cases = {
      {R"({"tools":{"ffmpeg":{"version":"7.1","binDir":"/t/ffmpeg/bin","extra":1}},"other":2})", one},
      {R"({"tools":{"ffmpeg":["7.1","/t/ffmpeg/bin"]}})", one},
      {R"([{"ffmpeg":{"binDir":"/t/ffmpeg/bin","version":"7.1"}}])", one},
      {R"({})", {}},
      {R"({"tools":{"ffmpeg":{"version":"7.1"}}})", {}},
      {R"({"tools":{"ffmpeg":{"version":"7.1","binDir":"/t/ffmpeg/bin"}}} x)", {}},
      {"", {}},
  };
  // Without the file the result is empty, not an error.
  EXPECT_TRUE(read_installed_tools(root_.path()).empty());  // no file
  for (const auto& [text, expected] : cases) {
    // Each case overwrites the same file, so the cases do not affect one another.
    write_installed(text);
    auto tools = read_installed_tools(root_.path());
    EXPECT_EQ(tools.size(), expected.size()) << text;
    for (const auto& [id, tool] : expected) {
      ASSERT_TRUE(tools.contains(id)) << text;
      EXPECT_EQ(tools[id].version, tool.version);
      EXPECT_EQ(tools[id].bin_dir, tool.bin_dir);
    }
  }
}

TEST_F(InstalledToolsTest, LoadsTheExistingFoldersInIdOrder) {
  auto b = make_folder("b-bin");
  auto a = make_folder("a-bin");
  std::ofstream(root_ / "file-not-folder") << "x";
  // Ids are listed as zz before aa. The entries for a deleted folder and for a plain file are
  // expected to be left out.
  write_installed(R"({"tools":{"zz":{"version":"1","binDir":")" + b.string() + R"("},)"
                  R"("aa":{"version":"1","binDir":")" + a.string() + R"("},)"
                  R"("gone":{"version":"1","binDir":")" + (root_ / "deleted").string() + R"("},)"
                  R"("file":{"version":"1","binDir":")" + (root_ / "file-not-folder").string() + R"("}}})");
  load_tool_directories(root_.path(), tool_dirs_);
  // Ordered by id ("aa" before "zz"), not by the order in the file or the order the folders were
  // made.
  EXPECT_EQ(tool_dirs_.snapshot(), (std::vector<std::filesystem::path>{a, b}));
}

TEST_F(InstalledToolsTest, LauncherPrefersAnInstalledToolAndPutsItsFolderFirstOnPath) {
  // With no tool folders the bare name is kept and PATH is not set.
  auto empty_tools = new_tool_command(tool_dirs_.snapshot(), "ffmpeg");
  EXPECT_EQ(empty_tools.program, "ffmpeg");
  EXPECT_FALSE(empty_tools.path_variable.has_value());

  auto first = make_folder("first");
  auto second = make_folder("second");
  // first holds a folder named ffprobe, which must be skipped, so ffprobe is found in second.
  std::filesystem::create_directories(first / "ffprobe");  // a folder of that name is no program
  std::ofstream(second / "ffprobe") << "#!/bin/sh\n";
  std::ofstream(second / "ffmpeg") << "#!/bin/sh\n";
  std::ofstream(first / "ffmpeg") << "#!/bin/sh\n";
  write_installed(R"({"tools":{"a":{"version":"1","binDir":")" + first.string() + R"("},)"
                  R"("b":{"version":"1","binDir":")" + second.string() + R"("}}})");
  load_tool_directories(root_.path(), tool_dirs_);

  auto ffmpeg = new_tool_command(tool_dirs_.snapshot(), "ffmpeg");
  EXPECT_EQ(ffmpeg.program, (first / "ffmpeg").string());
  ASSERT_TRUE(ffmpeg.path_variable.has_value());
  // The tool folders lead PATH in load order; whatever follows is not checked here.
  EXPECT_EQ(ffmpeg.path_variable->rfind(first.string() + ":" + second.string(), 0), 0u) << *ffmpeg.path_variable;
  EXPECT_EQ(ffmpeg.standard_input, StdioMode::null_device);
  EXPECT_EQ(ffmpeg.standard_output, StdioMode::null_device);
  EXPECT_EQ(ffmpeg.standard_error, StdioMode::null_device);

  EXPECT_EQ(new_tool_command(tool_dirs_.snapshot(), "ffprobe").program, (second / "ffprobe").string());
  // A program found in no tool folder keeps its bare name for the normal PATH search.
  EXPECT_EQ(new_tool_command(tool_dirs_.snapshot(), "xdg-open").program, "xdg-open");
  // A name with a folder part is used as given, but the joined PATH is still set for the child.
  auto with_path = new_tool_command(tool_dirs_.snapshot(), "./ffmpeg");
  EXPECT_EQ(with_path.program, "./ffmpeg");  // never searched
  EXPECT_TRUE(with_path.path_variable.has_value());
}

TEST_F(InstalledToolsTest, LaunchedToolRunsWithTheJoinedPath) {
  auto tools = make_folder("tools-bin");
  // The script prints PATH, and owner_all makes it executable so it can be started.
  std::ofstream(tools / "show-path") << "#!/bin/sh\nprintf %s \"$PATH\"\n";
  std::filesystem::permissions(tools / "show-path", std::filesystem::perms::owner_all);
  write_installed(R"({"tools":{"t":{"version":"1","binDir":")" + tools.string() + R"("}}})");
  load_tool_directories(root_.path(), tool_dirs_);

  auto command = new_tool_command(tool_dirs_.snapshot(), "show-path");
  command.standard_output = StdioMode::pipe;
  auto child = start_process(command);
  ASSERT_TRUE(child) << child.error();
  std::string output(4096, '\0');
  std::size_t size = 0;
  // Reads until end of stream (0) or a failed read, filling at most 4096 bytes.
  while (auto got = read_some(child->standard_output().get(), output.data() + size, output.size() - size)) {
    if (*got == 0) break;
    size += *got;
  }
  output.resize(size);
  EXPECT_EQ(output, *command.path_variable);
  EXPECT_EQ(output.rfind(tools.string() + ":", 0), 0u);
  EXPECT_TRUE(child->wait({})->succeeded());
}

struct FileNameCase {
  std::string program;
  std::string suffix;
  std::string file_name;
};

// Matching the suffix is case-sensitive, so ffmpeg.EXE gets .exe appended; repeated suffixes
// collapse to one, and an empty suffix leaves the name unchanged.
TEST(ExecutableFileNameTest, StripsRepeatedSuffixesAndAppendsOne) {
  const std::vector<FileNameCase> cases = {
      {"ffmpeg", ".exe", "ffmpeg.exe"},        {"explorer.exe", ".exe", "explorer.exe"},
      {"ffmpeg.exe.exe", ".exe", "ffmpeg.exe"}, {"ffmpeg.EXE", ".exe", "ffmpeg.EXE.exe"},
      {"ffmpeg", "", "ffmpeg"},                 {"tool.exe", "", "tool.exe"},
  };
  for (const auto& [program, suffix, file_name] : cases) {
    EXPECT_EQ(executable_file_name(program, suffix), file_name) << program;
  }
}

struct PathCase {
  std::vector<std::filesystem::path> tools;
  std::optional<std::string> engine_path;
  std::optional<std::string> joined;
};

// With no engine PATH only the tool folders are joined. Empty entries in it are dropped, and a
// tool folder containing the separator makes the whole join fail.
TEST(JoinToolSearchPathTest, PutsToolFoldersFirstAndRefusesEntriesWithTheSeparator) {
  const std::vector<PathCase> cases = {
      {{"/t1", "/t2"}, "/usr/bin:/bin", "/t1:/t2:/usr/bin:/bin"},
      {{"/t1", "/t2"}, std::nullopt, "/t1:/t2"},
      {{"/t1"}, "", "/t1"},
      {{"/t1"}, ":/usr/bin::/bin:", "/t1:/usr/bin:/bin"},  // empty entries would search the working folder
      {{"/odd:folder"}, "/usr/bin", std::nullopt},
  };
  for (const auto& [tools, engine_path, joined] : cases) {
    EXPECT_EQ(join_tool_search_path(tools, engine_path), joined) << engine_path.value_or("(none)");
  }
}

}  // namespace
}  // namespace clipmora::testing

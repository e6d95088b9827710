// The folder a render keeps its files in while it runs, and the removal of
// what the renders of ended engines left, which must never reach the files
// of a render that still runs.

#include "render/render_workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "testing/file_contents.h"
#include "testing/forked_child.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RenderWorkspaceTest : public ::testing::Test {
 protected:
  RenderWorkspaceTest() { fs::create_directories(out()); }

  fs::path root() const { return temp_ / "render-temp"; }
  fs::path out() const { return temp_ / "out"; }
  // A part file FFmpeg has begun to write.
  fs::path part_file(const std::string& name) const {
    std::ofstream(out() / name) << "partial";
    return out() / name;
  }

  // What a render leaves when its engine is killed: its workspace, made in
  // a process that ends without a word, and its part file.
  void leave_a_killed_render(const std::string& part_name) {
    const fs::path part = part_file(part_name);
    const auto status = testing::exit_status_in_forked_child([&] {
      auto workspace = RenderWorkspace::open(root(), part);
      if (!workspace) return 1;
      std::ofstream(workspace->folder() / ".subtitles-1.ass") << "[Script Info]\n";
      new RenderWorkspace(std::move(*workspace));  // never cleaned up: the process just ends
      return 0;
    });
    ASSERT_EQ(status, 0);
  }

  testing::TempFolder temp_;
};

TEST_F(RenderWorkspaceTest, ARenderKeepsItsFilesInALockedFolderThatGoesWithIt) {
  const fs::path part = part_file(".clip.0b5d2c7e-53f4-4c3a-9d38-7d26f4a3b1a0.part.mp4");
  {
    auto workspace = RenderWorkspace::open(root(), part);
    ASSERT_TRUE(workspace) << workspace.error();
    const std::string id = workspace->folder().filename().string();
    EXPECT_THAT(testing::folder_entries(root()), ElementsAre(id, id + ".lock"));
    EXPECT_EQ(testing::file_text(workspace->folder() / "part-file"), part.string());

    // Another engine starting meanwhile leaves the running render alone.
    remove_dead_render_leftovers(root());
    EXPECT_THAT(testing::folder_entries(root()), ElementsAre(id, id + ".lock"));
    EXPECT_TRUE(fs::exists(part));
  }
  EXPECT_THAT(testing::folder_entries(root()), IsEmpty());
  EXPECT_TRUE(fs::exists(part));  // the render itself removes or moves its part file
}

TEST_F(RenderWorkspaceTest, TheFilesOfAKilledRenderGoAtTheNextStartAndThoseOfARunningOneStay) {
  auto running = RenderWorkspace::open(root(), part_file(".running.1f0e3c57-2a83-4c4e-b61c-2d8f0a9e6c11.part.mp4"));
  ASSERT_TRUE(running) << running.error();
  leave_a_killed_render(".killed.6a1c9a3e-8d3e-4f0b-9f57-5d7a2c1e0b44.part.mp4");
  ASSERT_EQ(testing::folder_entries(root()).size(), 4u);
  std::ofstream(out() / "video.mp4") << "the user's own";

  remove_dead_render_leftovers(root());
  const std::string id = running->folder().filename().string();
  EXPECT_THAT(testing::folder_entries(root()), ElementsAre(id, id + ".lock"));
  EXPECT_THAT(testing::folder_entries(out()),
              ElementsAre(".running.1f0e3c57-2a83-4c4e-b61c-2d8f0a9e6c11.part.mp4", "video.mp4"));
}

TEST_F(RenderWorkspaceTest, OnlyRenderLocksAndPartFilesAreEverRemoved) {
  // A record that names another file (the user's video, the data folder)
  // removes nothing but the record's own folder.
  for (const fs::path& named : {out() / "video.mp4", out() / ".hidden.mp4", temp_ / "render-temp"}) {
    SCOPED_TRACE(named.string());
    std::ofstream(out() / "video.mp4") << "the user's own";
    std::ofstream(out() / ".hidden.mp4") << "the user's own";
    const std::string id = "3d7f4a52-9c1b-4e8a-a6f0-2b9e7c5d1a33";
    fs::create_directories(root() / id);
    std::ofstream(root() / (id + ".lock"));
    std::ofstream(root() / id / "part-file") << named.string();
    remove_dead_render_leftovers(root());
    EXPECT_THAT(testing::folder_entries(root()), IsEmpty());
    EXPECT_THAT(testing::folder_entries(out()), ElementsAre(".hidden.mp4", "video.mp4"));
  }

  // Lock files whose name is not a render's are left, and so is what their
  // name points at.
  for (const std::string name : {"...lock", "notes.lock", "3D7F4A52-9C1B-4E8A-A6F0-2B9E7C5D1A33.lock"}) {
    std::ofstream(root() / name);
  }
  fs::create_directories(root() / "3D7F4A52-9C1B-4E8A-A6F0-2B9E7C5D1A33");
  remove_dead_render_leftovers(root());
  EXPECT_THAT(testing::folder_entries(root()),
              ElementsAre("...lock", "3D7F4A52-9C1B-4E8A-A6F0-2B9E7C5D1A33", "3D7F4A52-9C1B-4E8A-A6F0-2B9E7C5D1A33.lock",
                          "notes.lock"));
  EXPECT_THAT(testing::folder_entries(temp_.path()), ElementsAre("out", "render-temp"));
}

TEST_F(RenderWorkspaceTest, AWorkFolderThatCannotBeMadeFailsWithItsCause) {
  std::ofstream(temp_ / "blocked") << "a file, not a folder";
  auto workspace = RenderWorkspace::open(temp_ / "blocked" / "render-temp", out() / ".a.part.mp4");
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error(), "Không tạo được thư mục tạm để xuất video: Not a directory");
}

}  // namespace
}  // namespace clipmora

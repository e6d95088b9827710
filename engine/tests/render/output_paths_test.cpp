// The output checks of a render and the move of the finished file into place.

#include "render/output_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/utf8_text.h"
#include "platform/files.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// The extension check is case-sensitive and needs at least one character before ".mp4": "..mp4"
// passes with "." as its stem, but ".mp4" alone, a trailing dot and a name ending in ".part" after
// ".mp4" are all refused with the same message.
TEST(OutputPath, TheNameMustEndInMp4) {
  testing::TempFolder temp;
  for (const std::string name : {"clip.MP4", "clip.mov", ".mp4", "clip", "clip.", "..", "clip.mp4.part"}) {
    EXPECT_EQ(check_output_path((temp / name).string(), {}).error(), "Tệp đầu ra phải có phần mở rộng .mp4.") << name;
  }
  for (const std::string name : {"clip.mp4", "..mp4", "a.b.mp4", "video bán hàng.mp4"}) {
    EXPECT_TRUE(check_output_path((temp / name).string(), {})) << name;
  }
}

TEST(OutputPath, NothingMayBeThereAndTheFolderMustResolve) {
  testing::TempFolder temp;
  // The refusal leaves an existing file's bytes as they were, and a folder with the output name
  // counts as taken just like a file.
  ASSERT_TRUE(write_file_bytes(temp / "taken.mp4", "mine"));
  fs::create_directories(temp / "folder.mp4");
  EXPECT_EQ(check_output_path((temp / "taken.mp4").string(), {}).error(), "Tệp đầu ra đã tồn tại. Hãy chọn tên khác.");
  EXPECT_EQ(testing::file_text(temp / "taken.mp4"), "mine");
  EXPECT_EQ(check_output_path((temp / "folder.mp4").string(), {}).error(), "Tệp đầu ra đã tồn tại. Hãy chọn tên khác.");
  // When the parent folder cannot be reached, the system's own error text follows the fixed prefix
  // of the message.
  EXPECT_EQ(check_output_path((temp / "missing" / "clip.mp4").string(), {}).error(),
            "Không thể truy cập thư mục đầu ra: No such file or directory");
  // Cut at the NUL, the path would name a free "clip.mp4" in the folder.
  EXPECT_EQ(check_output_path((temp / "clip.mp4").string() + std::string(1, '\0') + "x.mp4", {}).error(),
            "Không thể truy cập thư mục đầu ra: đường dẫn chứa ký tự NUL.");
}

// A relative path would name a file in whatever folder the engine was
// started from: it is refused before anything is looked up, even where the
// folder it names exists there.
TEST(OutputPath, ThePathMustBeAbsolute) {
  testing::TempFolder temp;
  fs::create_directories(temp / "ra");
  // The last entry names a file whose folder does exist relative to the working folder, so the
  // refusal does not depend on whether the lookup would succeed.
  const std::string relatives[] = {"clip.mp4", "ra/clip.mp4", "./clip.mp4", "../clip.mp4",
                                   fs::relative(temp / "ra" / "clip.mp4").string()};
  for (const std::string& relative : relatives) {
    const auto checked = check_output_path(relative, {});
    ASSERT_FALSE(checked) << relative;
    EXPECT_EQ(checked.error(), "Đường dẫn tệp đầu ra phải là đường dẫn tuyệt đối.") << relative;
  }
  EXPECT_TRUE(check_output_path((temp / "ra" / "clip.mp4").string(), {}));
}

TEST(OutputPath, ThePartFileIsAHiddenFreshNameInTheCanonicalFolder) {
  testing::TempFolder temp;
  fs::create_directories(temp / "real");
  fs::create_directory_symlink(temp / "real", temp / "link");
  // The path goes through a symlinked folder and a "." segment, and both final and part paths must
  // come out in the canonical real folder.
  const auto paths = check_output_path((temp / "link" / "." / "quảng cáo.mp4").string(), {});
  ASSERT_TRUE(paths) << paths.error();
  const fs::path folder = fs::canonical(temp / "real");
  EXPECT_EQ(paths->final_path, folder / "quảng cáo.mp4");
  EXPECT_EQ(paths->part_path.parent_path(), folder);
  // The part name is a dot, the output stem, a random version-4 UUID and ".part.mp4", so it is
  // hidden and cannot clash with the output.
  EXPECT_TRUE(std::regex_match(paths->part_path.filename().string(),
                               std::regex(R"(\.quảng cáo\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.part\.mp4)")))
      << paths->part_path;
  const auto again = check_output_path((temp / "link" / "quảng cáo.mp4").string(), {});
  ASSERT_TRUE(again);
  // Two checks of the same output give different part paths, so concurrent renders to one name
  // never share a part file.
  EXPECT_NE(again->part_path, paths->part_path);
  // A stem that is not valid UTF-8 is replaced by "video" in the part name.
  EXPECT_EQ(check_output_path((temp / "real" / "\xff.mp4").string(), {})->part_path.filename().string().substr(0, 7),
            ".video.");
}

TEST(OutputPath, AnOutputNameAsLongAsTheFolderTakesHasAPartFile) {
  testing::TempFolder temp;
  std::string stem = "a";
  // One "a" plus 83 three-byte letters is 250 bytes, so the output name is 254 bytes; adding the
  // dot, UUID and suffix would pass the 255-byte limit, so the part name must shorten the stem
  // without splitting a character.
  for (int letter = 0; letter < 83; ++letter) stem += "ệ";  // with ".mp4", 254 bytes
  for (const std::string& name : {stem + ".mp4", std::string(251, 'v') + ".mp4"}) {
    const auto paths = check_output_path((temp / name).string(), {});
    ASSERT_TRUE(paths) << paths.error();
    const std::string part = paths->part_path.filename().string();
    EXPECT_LE(part.size(), 255u);
    EXPECT_TRUE(part.starts_with(".a") || part.starts_with(".v")) << part;
    EXPECT_TRUE(part.ends_with(".part.mp4")) << part;
    EXPECT_TRUE(is_valid_utf8(part)) << part;
    ASSERT_TRUE(write_file_bytes(paths->part_path, "render"));
    ASSERT_TRUE(move_into_place(*paths));
    EXPECT_EQ(testing::file_text(temp / name), "render");
  }
}

// A successful move leaves the render at the output name and removes the part file.
TEST(OutputPath, TheFinishedFileNeverReplacesOneThatAppeared) {
  testing::TempFolder temp;
  auto paths = check_output_path((temp / "clip.mp4").string(), {});
  ASSERT_TRUE(paths);
  ASSERT_TRUE(write_file_bytes(paths->part_path, "render"));
  ASSERT_TRUE(move_into_place(*paths));
  EXPECT_EQ(testing::file_text(temp / "clip.mp4"), "render");
  EXPECT_FALSE(fs::exists(paths->part_path));

  paths = check_output_path((temp / "other.mp4").string(), {});
  ASSERT_TRUE(paths);
  ASSERT_TRUE(write_file_bytes(paths->part_path, "render"));
  // A file created between the check and the move must survive: the move fails with the
  // already-exists message and still removes the part file.
  ASSERT_TRUE(write_file_bytes(temp / "other.mp4", "appeared meanwhile"));
  EXPECT_EQ(move_into_place(*paths).error(), "Tệp đầu ra đã tồn tại. Hãy chọn tên khác.");
  EXPECT_EQ(testing::file_text(temp / "other.mp4"), "appeared meanwhile");
  EXPECT_FALSE(fs::exists(paths->part_path));

  // A part file that was never written makes the move fail with the finishing-error prefix
  // instead.
  paths->part_path = temp / "no-part.mp4";
  paths->final_path = temp / "third.mp4";
  EXPECT_THAT(move_into_place(*paths).error(), ::testing::StartsWith("Không thể hoàn tất tệp đầu ra: "));
}

}  // namespace
}  // namespace clipmora

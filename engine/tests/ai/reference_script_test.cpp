// Reference scripts: normalising, checking a request's scripts, reading a file.

#include "ai/reference_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(NormalizeReferenceScriptTest, DropsMarksAndControlsAndMakesLineFeeds) {
  // Leading BOMs are removed, but an inner one is kept. CRLF and CR become LF. C0 and C1 controls
  // and DEL are dropped, except tab and line feed. Whitespace is trimmed at both ends.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\uFEFF\uFEFFa\r\nb\rc\a", "a\nb\nc"},
      {"  \tchào\tbạn\n\n ", "chào\tbạn"},
      {"a\uFEFFb", "a\uFEFFb"},
      {"x\u0085y\u009f\x7fz\x01", "xyz"},
      {"\r\n\r\n", ""},
      {"", ""},
  };
  for (const auto& [text, normalized] : cases) EXPECT_EQ(normalize_reference_script(text), normalized) << text;
}

TEST(ResolveReferenceScriptsTest, KeepsTheScriptsOfTheProjectsVideos) {
  const std::vector<AnalyzedSource> videos = {sample_analyzed_source("aaaaaaaaaaaaaaaa", "a.mp4", {}),
                                              sample_analyzed_source("bbbbbbbbbbbbbbbb", "Video B.mp4", {})};
  auto resolved =
      resolve_reference_scripts(videos, {{"aaaaaaaaaaaaaaaa", " \r\nKịch bản\r\n"}, {"bbbbbbbbbbbbbbbb", " \t "}});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_THAT(*resolved, ElementsAre(Pair("aaaaaaaaaaaaaaaa", "Kịch bản")));

  // An id that matches none of the videos is refused.
  auto foreign = resolve_reference_scripts(videos, {{"cccccccccccccccc", "x"}});
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "Kịch bản tham chiếu trỏ tới video không thuộc dự án.");

  // The limit counts characters: 20000 multi-byte characters pass, and one more fails with a
  // message naming the video's file.
  EXPECT_TRUE(resolve_reference_scripts(videos, {{"bbbbbbbbbbbbbbbb", repeated("ạ", 20'000)}}));
  auto long_script = resolve_reference_scripts(videos, {{"bbbbbbbbbbbbbbbb", repeated("ạ", 20'001)}});
  ASSERT_FALSE(long_script);
  EXPECT_EQ(long_script.error(), "Kịch bản của 'Video B.mp4' dài 20001 ký tự, vượt giới hạn 20000 ký tự.");
}

class ScriptFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    // Binary mode writes the bytes exactly as given, so CR and CRLF reach the reader untouched.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return (folder_ / name).string();
  }

  TempFolder folder_;
};

TEST_F(ScriptFileTest, ReadsAUtf8TextOrMarkdownFileNormalised) {
  // The extension check ignores case, and the file content is normalised like a pasted script,
  // including both leading BOMs.
  auto script = read_reference_script_file(write("kich-ban.TXT",
                                                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                                                 "a\r\nb\rc\a"));
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(*script, "a\nb\nc");
  EXPECT_TRUE(read_reference_script_file(write("notes.md", "ghi chú")));
}

struct RefusedFileCase {
  std::string name;
  std::string bytes;
  std::string message;
};

TEST_F(ScriptFileTest, RefusesFilesThatCannotBeAScript) {
  // Only .txt and .md are accepted, and a name that is just ".txt" is refused. The 512 KiB limit
  // is in bytes. The content must be UTF-8 and not blank after normalising. The 20000-character
  // limit names the file.
  const std::vector<RefusedFileCase> cases = {
      {"script.docx", "x", "Chỉ nạp được kịch bản dạng tệp .txt hoặc .md."},
      {"script", "x", "Chỉ nạp được kịch bản dạng tệp .txt hoặc .md."},
      {".txt", "x", "Chỉ nạp được kịch bản dạng tệp .txt hoặc .md."},
      {"big.txt", std::string(512 * 1024 + 1, 'x'), "Tệp kịch bản vượt giới hạn 512 KiB."},
      {"latin1.txt", "caf\xe9", "Tệp kịch bản phải được lưu bằng mã UTF-8."},
      {"blank.md", " \r\n\t ", "Tệp kịch bản không có nội dung."},
      {"long.txt", std::string(20'001, 'x'), "Kịch bản của 'long.txt' dài 20001 ký tự, vượt giới hạn 20000 ký tự."},
  };
  for (const auto& [name, bytes, message] : cases) {
    auto script = read_reference_script_file(write(name, bytes));
    ASSERT_FALSE(script) << name;
    EXPECT_EQ(script.error(), message) << name;
  }
  // A missing file fails while reading its file information, and a folder is refused outright.
  auto missing = read_reference_script_file((folder_ / "missing.txt").string());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("Không đọc được thông tin tệp kịch bản: "));
  std::filesystem::create_directories(folder_ / "folder.txt");
  EXPECT_EQ(read_reference_script_file((folder_ / "folder.txt").string()).error(),
            "Đường dẫn kịch bản không phải là tệp.");
}

TEST_F(ScriptFileTest, AFileOfExactlyTheLimitIsRead) {
  auto script =
      read_reference_script_file(write("exact.txt", std::string(20'000, 'x') + std::string(512 * 1024 - 20'000, ' ')));
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(script->size(), 20'000u);
}

}  // namespace
}  // namespace clipmora::testing

// The per-video working folders and their sentence files.

#include "transcripts/video_working_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "json/json_record.h"
#include "storage/project_file.h"
#include "storage/video_folders.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "transcripts/sentence_files.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct FolderNameCase {
  std::string name;
  std::string id;
  std::string folder;
};

// Unlike export_base_name, spaces inside the name and a leading dot survive, and eight id
// characters are used instead of ten. The stem is cut to 60 characters. In the 59-x case the name
// is "x…x y", so the cut leaves 59 x's and a trailing space, and that space is then trimmed. A
// stem of only dots, or a last component "..", becomes "video". The ".." id gives "video---".
TEST(VideoFolderNameTest, MakesOneSafeComponentFromTheNameAndTheIdStart) {
  const std::vector<FolderNameCase> cases = {
      {"clip.mp4", "0123456789abcdef", "clip-01234567"},
      {"hàng: mới?.mov", "0123456789abcdef", "hàng- mới--01234567"},
      {"C:\\Users\\a/b\\quay thử.final.mp4", "0123456789abcdef", "quay thử.final-01234567"},
      {".hidden", "0123456789abcdef", ".hidden-01234567"},
      {"...", "0123456789abcdef", "video-01234567"},
      {"..", "0123456789abcdef", "video-01234567"},
      {"clips/..", "0123456789abcdef", "video-01234567"},
      {"", "0123456789abcdef", "video-01234567"},
      {"/", "0123456789abcdef", "video-01234567"},
      {"a. ..mp4", "0123456789abcdef", "a. -01234567"},
      {"  tab\tname  .mp4", "0123456789abcdef", "tab-name-01234567"},
      {std::string(100, 'x') + ".mp4", "0123456789abcdef", std::string(60, 'x') + "-01234567"},
      {std::string(59, 'x') + " y.mp4", "0123456789abcdef", std::string(59, 'x') + "-01234567"},
      {"clip.mp4", "abc", "clip-abc"},
      // Ids come from the interface: they never lead the folder elsewhere.
      {"clip.mp4", "../../..", "clip---------"},
      {"clip.mp4", "/../../x", "clip--------x"},
      {"clip.mp4", "..\\..\\.", "clip--------"},
      {"..", "..", "video---"},
  };
  // The name and id are streamed after a failure so the failing case can be told apart.
  for (const auto& [name, id, folder] : cases) {
    EXPECT_EQ(video_folder_name(sample_media_source(id, name)), folder) << name << " / " << id;
  }
}

// These files use "\n" where the export SRT uses "\r\n". Cues are numbered by position and joined
// by a blank line. Multi-line text is kept as is, and an empty text leaves an empty line. The text
// file joins sentences with "\n" and adds no trailing break, so the empty third sentence only
// contributes the final "\n". Empty input gives empty SRT and text, and a JSON object with an
// empty array.
TEST(SentenceFilesTest, WritesJsonSrtAndTextWithLineFeeds) {
  const std::vector<TranscriptFileSentence> sentences = {
      {7, 0, 1'500, "Xin chào"},
      {3, 3'723'004, 3'725'000, "dòng một\ndòng hai"},
      {9, 360'000'000, 360'000'001, ""},
  };
  EXPECT_EQ(encode_sentence_srt(sentences),
            "1\n00:00:00,000 --> 00:00:01,500\nXin chào\n"
            "\n2\n01:02:03,004 --> 01:02:05,000\ndòng một\ndòng hai\n"
            "\n3\n100:00:00,000 --> 100:00:00,001\n\n");
  EXPECT_EQ(encode_sentence_text(sentences), "Xin chào\ndòng một\ndòng hai\n");
  EXPECT_EQ(encode_transcript_file({{7, 0, 1'500, "Xin chào"}}),
            "{\n  \"sentences\": [\n    {\n      \"id\": 7,\n      \"startMs\": 0,\n      \"endMs\": 1500,\n"
            "      \"text\": \"Xin chào\"\n    }\n  ]\n}");

  EXPECT_EQ(encode_sentence_srt({}), "");
  EXPECT_EQ(encode_sentence_text({}), "");
  EXPECT_EQ(encode_transcript_file({}), "{\n  \"sentences\": []\n}");
}

// The older, longer content leaves no tail behind, and only the three files exist afterwards. A
// directory occupying blocked.srt makes that write fail, with the path in the message. The text
// file is then never created.
TEST(SentenceFilesTest, ReplacesOlderFilesAndReportsTheFileThatFailed) {
  TempFolder folder;
  std::ofstream(folder / "base.txt") << "an older and much longer content";
  ASSERT_TRUE(write_sentence_files(folder.path(), "base", {{0, 0, 10, "mới"}}));
  EXPECT_EQ(file_text(folder / "base.txt"), "mới");
  EXPECT_THAT(folder_entries(folder.path()), ElementsAre("base.json", "base.srt", "base.txt"));

  std::filesystem::create_directory(folder / "blocked.srt");
  auto written = write_sentence_files(folder.path(), "blocked", {});
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), StartsWith("Không ghi được " + (folder / "blocked.srt").string() + ": "));
  EXPECT_FALSE(std::filesystem::exists(folder / "blocked.txt"));
}

// root_ is declared before directories_, so the temporary root exists when directories_ is
// computed from it.
class VideoWorkingFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path videos() const { return directories_.data_dir / "projects" / "p1" / "videos"; }

  TempFolder root_;
  EngineDirectories directories_ = directories_under(root_.path());
};

// The folder name comes from video_folder_name. The detailed JSON holds the whole transcript,
// while transcript.json keeps only id, times and text per sentence. The sample segments are one
// second long and two seconds apart. Writing one video also creates all four project subfolders.
TEST_F(VideoWorkingFilesTest, WritesTheVideoRecordItsSentencesAndItsWholeTranscript) {
  auto source = sample_analyzed_source("0123456789abcdef", "clip.mp4", {"Một", "Hai"});
  auto folder = write_video_transcript_files(directories_, "p1", source);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, videos() / "clip-01234567");
  EXPECT_THAT(folder_entries(*folder), ElementsAre("thong-tin.json", "transcript-chi-tiet.json", "transcript.json",
                                                   "transcript.srt", "transcript.txt"));
  EXPECT_EQ(file_text(*folder / "thong-tin.json"), write_pretty_json(source.source));
  EXPECT_EQ(file_text(*folder / "transcript-chi-tiet.json"), write_pretty_json(source.analysis.transcript));
  EXPECT_EQ(file_text(*folder / "transcript.txt"), "Một\nHai");
  auto sentences = read_json_text<TranscriptFile>(file_text(*folder / "transcript.json"));
  ASSERT_TRUE(sentences) << sentences.error();
  EXPECT_THAT(sentences->sentences,
              ElementsAre(TranscriptFileSentence{0, 0, 1'000, "Một"}, TranscriptFileSentence{1, 2'000, 3'000, "Hai"}));
  for (const char* subfolder : {"ai", "videos", "ke-hoach", "xuat-video"}) {
    EXPECT_TRUE(std::filesystem::is_directory(videos().parent_path() / subfolder)) << subfolder;
  }
}

// Even with ".." as the name and a path-like id, the folder lands directly under videos. Nothing
// else appears next to the four subfolders.
TEST_F(VideoWorkingFilesTest, AnIdFromTheInterfaceNeverWritesOutsideTheVideoFolder) {
  auto source = sample_analyzed_source("/../../x", "..", {"Một"});
  auto folder = write_video_transcript_files(directories_, "p1", source);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->parent_path(), videos());
  EXPECT_THAT(folder_entries(videos().parent_path()), ElementsAre("ai", "ke-hoach", "videos", "xuat-video"));
}

// A regular file sitting at the video folder's path stops folder creation, and the error names the
// video. A project id containing ".." is refused with a fixed message before anything is written.
TEST_F(VideoWorkingFilesTest, AFolderThatCannotBeMadeIsReportedWithTheVideoName) {
  auto source = sample_analyzed_source("0123456789abcdef", "clip.mp4", {});
  ASSERT_TRUE(write_project_file(directories_, "p1", "videos/clip-01234567", "a file in the way"));
  auto folder = write_video_transcript_files(directories_, "p1", source);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error(), StartsWith("Không tạo được thư mục của video clip.mp4: "));

  auto invalid = write_video_transcript_files(directories_, "../p1", source);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Mã dự án không hợp lệ.");
}

// Builds a correction holding only the three fields final_sentences matches and uses.
AiCorrectedTranscript correction(std::string source_id, std::uint64_t segment_id, std::string text) {
  AiCorrectedTranscript corrected;
  corrected.source_id = std::move(source_id);
  corrected.segment_id = segment_id;
  corrected.corrected_text = std::move(text);
  return corrected;
}

// A correction applies only when both the source id and the segment id match, and the first match
// wins, so "bị bỏ qua" is ignored. An empty corrected text still replaces the sentence.
// Corrections for another video, with no source id, or for a missing segment change nothing.
TEST_F(VideoWorkingFilesTest, FinalSentencesTakeTheFirstMatchingCorrectionOfTheSameVideo) {
  auto source = sample_analyzed_source("aaaaaaaaaaaaaaaa", "a.mp4", {"một", "hai", "ba", "bốn"});
  const std::vector<AiCorrectedTranscript> corrections = {
      correction("bbbbbbbbbbbbbbbb", 0, "của video khác"),
      correction("aaaaaaaaaaaaaaaa", 1, "Hai."),
      correction("aaaaaaaaaaaaaaaa", 1, "bị bỏ qua"),
      correction("aaaaaaaaaaaaaaaa", 2, ""),
      correction("", 3, "không có video"),
      correction("aaaaaaaaaaaaaaaa", 9, "không có câu"),
  };
  auto sentences = final_sentences(source, corrections);
  EXPECT_THAT(sentences,
              ElementsAre(TranscriptFileSentence{0, 0, 1'000, "một"}, TranscriptFileSentence{1, 2'000, 3'000, "Hai."},
                          TranscriptFileSentence{2, 4'000, 5'000, ""}, TranscriptFileSentence{3, 6'000, 7'000, "bốn"}));
}

// With no sources, nothing is written, not even the project folder. Otherwise each video gets its
// own transcript-chot files, and the correction for b reaches only b.
TEST_F(VideoWorkingFilesTest, FinalTranscriptsGoToEveryVideoFolder) {
  ASSERT_TRUE(write_final_transcripts(directories_, "p1", {}, {}));
  EXPECT_FALSE(std::filesystem::exists(videos().parent_path()));

  const std::vector<AnalyzedSource> sources = {sample_analyzed_source("aaaaaaaaaaaaaaaa", "a.mp4", {"một"}),
                                               sample_analyzed_source("bbbbbbbbbbbbbbbb", "b.mp4", {"hai"})};
  ASSERT_TRUE(write_final_transcripts(directories_, "p1", sources, {correction("bbbbbbbbbbbbbbbb", 0, "Hai!")}));
  EXPECT_EQ(file_text(videos() / "a-aaaaaaaa" / "transcript-chot.txt"), "một");
  EXPECT_EQ(file_text(videos() / "b-bbbbbbbb" / "transcript-chot.txt"), "Hai!");
  EXPECT_THAT(file_text(videos() / "b-bbbbbbbb" / "transcript-chot.srt"), HasSubstr("Hai!\n"));
}

TEST_F(VideoWorkingFilesTest, TheVideosFolderIsMadeWithTheProjectFolders) {
  auto folder = project_videos_directory(directories_, "p1");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, videos());
  EXPECT_TRUE(std::filesystem::is_directory(videos()));
}

// The second, shorter write replaces the file whole and leaves no temporary file beside it. A
// missing parent folder is not created, and the error quotes the relative path as given.
TEST_F(VideoWorkingFilesTest, AProjectFileIsReplacedWholeWithoutLeavingATemporaryFile) {
  auto first = write_project_file(directories_, "p1", "ke-hoach/ke-hoach-chot.json", "{\"a\": 1, \"long\": true}");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, videos().parent_path() / "ke-hoach" / "ke-hoach-chot.json");
  ASSERT_TRUE(write_project_file(directories_, "p1", "ke-hoach/ke-hoach-chot.json", "{}"));
  EXPECT_EQ(file_text(*first), "{}");
  EXPECT_THAT(folder_entries(first->parent_path()), ElementsAre("ke-hoach-chot.json"));

  auto missing = write_project_file(directories_, "p1", "khong-co/tep.txt", "x");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("Không ghi được khong-co/tep.txt: "));
}

}  // namespace
}  // namespace clipmora::testing

// Transcript exports written into a temporary folder, and opening one.

#include "transcripts/transcript_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "json/json_pretty_writer.h"
#include "json/json_record.h"
#include "platform/clock.h"
#include "support/fake_folder_opener.h"
#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "transcripts/transcript_export_text.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

// Builds one analysed source whose path is /v/ followed by the name; the model name matches the
// tiny test model's name.
AnalyzedSource analysed(std::string id, std::string name, std::vector<TranscriptSegment> segments) {
  AnalyzedSource source;
  source.source.id = std::move(id);
  source.source.name = std::move(name);
  source.source.path = "/v/" + source.source.name;
  source.source.video_codec = "h264";
  source.analysis = RawMediaAnalysis{
      3, source.source.path, "fingerprint", "test-tiny", true, Transcript{"vi", 1.0, std::move(segments)}};
  return source;
}

// Two segments holding three words in all, the totals the summary and manifest are checked
// against.
const std::vector<TranscriptSegment> kTwoSentences = {
    TranscriptSegment{0, 0, 900, "xin chào", {TranscriptWord{0, 400, "xin", 0.5}, TranscriptWord{400, 900, "chào", 1}}},
    TranscriptSegment{1, 1000, 1500, "tạm biệt", {TranscriptWord{1000, 1500, "tạm biệt", 0.75}}}};

class TranscriptExport : public ::testing::Test {
 protected:
  fs::path chosen() const { return temp_ / "chosen"; }
  void SetUp() override { fs::create_directories(chosen()); }

  testing::TempFolder temp_;
};

// The second video has no segments, so it checks that an empty transcript still gets all three
// files.
TEST_F(TranscriptExport, WritesEveryVideosFilesAndTheManifestInANewFolder) {
  const ProjectAnalysis analysis{
      1, {analysed("0123456789abcdef", "Clip 1.mp4", kTwoSentences), analysed("fedcba9876543210", "im lặng.mov", {})}};
  const auto before = *unix_time_ms();
  // The spaces and tab around the chosen folder must be trimmed before use.
  auto summary = export_project_transcripts(analysis, "  " + chosen().string() + "\t");
  ASSERT_TRUE(summary) << summary.error();

  const fs::path folder(summary->directory);
  // The new folder is made directly inside the canonical form of the chosen folder.
  EXPECT_EQ(folder.parent_path(), fs::canonical(chosen()));
  EXPECT_THAT(folder.filename().string(), MatchesRegex("clipmora-transcript-[0-9]+"));
  // "clipmora-transcript-" is 20 characters, so the rest is the millisecond stamp, which must not
  // be earlier than the time taken before the export.
  const std::uint64_t stamp = std::stoull(folder.filename().string().substr(20));
  EXPECT_GE(stamp, before);
  // File names are the video name without its extension, a dash and the first ten characters of
  // the source id.
  EXPECT_THAT(testing::folder_entries(folder),
              ElementsAre("Clip 1-0123456789.transcript.json", "Clip 1-0123456789.transcript.srt",
                          "Clip 1-0123456789.transcript.txt", "im lặng-fedcba9876.transcript.json",
                          "im lặng-fedcba9876.transcript.srt", "im lặng-fedcba9876.transcript.txt",
                          "transcript-manifest.json"));
  EXPECT_EQ(summary->manifest_path, (folder / "transcript-manifest.json").string());
  EXPECT_EQ(summary->source_count, 2u);
  EXPECT_EQ(summary->segment_count, 2u);
  EXPECT_EQ(summary->word_count, 3u);
  ASSERT_EQ(summary->files.size(), 2u);
  const TranscriptExportItem& first = summary->files[0];
  EXPECT_EQ(first.source_id, "0123456789abcdef");
  EXPECT_EQ(first.source_name, "Clip 1.mp4");
  EXPECT_EQ(first.json_path, (folder / "Clip 1-0123456789.transcript.json").string());
  EXPECT_EQ(first.srt_path, (folder / "Clip 1-0123456789.transcript.srt").string());
  EXPECT_EQ(first.text_path, (folder / "Clip 1-0123456789.transcript.txt").string());
  EXPECT_EQ(first.segment_count, 2u);
  EXPECT_EQ(first.word_count, 3u);

  const std::string json = testing::file_text(first.json_path);
  const JsonValue video = JsonValue::parse(json);
  EXPECT_EQ(video["exportedAtUnixMs"], stamp);
  EXPECT_EQ(video["model"], "test-tiny");
  EXPECT_EQ(video["schemaVersion"], 1);
  EXPECT_EQ(video["sourceFingerprint"], "fingerprint");
  EXPECT_EQ(*read_json_value<MediaSource>(video["source"]), analysis.sources[0].source);
  EXPECT_EQ(*read_json_value<Transcript>(video["transcript"]), analysis.sources[0].analysis.transcript);
  // The file must be exactly the pretty form of its own parsed content.
  JsonPrettyWriter pretty;  // the pretty form, members in byte order, no final line feed
  pretty.value(video);
  EXPECT_EQ(json, pretty.take());

  EXPECT_EQ(testing::file_text(first.srt_path), export_srt_text(analysis.sources[0].analysis.transcript));
  EXPECT_EQ(testing::file_text(first.text_path), export_text_report(analysis.sources[0]));
  // A transcript with no segments gives an empty SRT file.
  EXPECT_EQ(testing::file_text(summary->files[1].srt_path), "");

  const JsonValue manifest = JsonValue::parse(testing::file_text(summary->manifest_path));
  EXPECT_EQ(manifest["exportedAtUnixMs"], stamp);
  EXPECT_EQ(manifest["schemaVersion"], 1);
  EXPECT_EQ(manifest["sourceCount"], 2);
  EXPECT_EQ(manifest["segmentCount"], 2);
  EXPECT_EQ(manifest["wordCount"], 3);
  ASSERT_EQ(manifest["files"].size(), 2u);
  // Each manifest entry repeats the item's paths and counts; the expected object is listed in byte
  // order.
  EXPECT_EQ(manifest["files"][0], (JsonValue{{"jsonPath", first.json_path},
                                             {"segmentCount", 2},
                                             {"sourceId", "0123456789abcdef"},
                                             {"sourceName", "Clip 1.mp4"},
                                             {"srtPath", first.srt_path},
                                             {"textPath", first.text_path},
                                             {"wordCount", 3}}));
}

// Two sources share an id and a stem, and a third has "/" and ".." in both id and name.
TEST_F(TranscriptExport, NamesThatCollideOrReachOutsideStayApartInsideTheFolder) {
  const ProjectAnalysis analysis{
      1,
      {analysed("0123456789abcdef", "clip.mp4", kTwoSentences), analysed("0123456789abcdef", "clip.mkv", {}),
       analysed("/../../../../x", "../clip.mp4", {})}};
  auto summary = export_project_transcripts(analysis, chosen().string());
  ASSERT_TRUE(summary) << summary.error();
  const fs::path folder(summary->directory);
  // Only the new export folder exists in the chosen folder, so nothing was written outside it.
  EXPECT_THAT(testing::folder_entries(chosen()), ElementsAre(folder.filename().string()));
  EXPECT_EQ(summary->files[0].json_path, (folder / "clip-0123456789.transcript.json").string());
  // The second file with the same base name gets "-2" instead of replacing the first.
  EXPECT_EQ(summary->files[1].json_path, (folder / "clip-0123456789-2.transcript.json").string());
  // The name's folder part is gone, and each "/" and "." of the ten id characters became "-".
  EXPECT_EQ(summary->files[2].json_path, (folder / "clip-----------.transcript.json").string());
  // Three files for each of the three videos, plus the manifest.
  EXPECT_EQ(testing::folder_entries(folder).size(), 10u);
  EXPECT_EQ(JsonValue::parse(testing::file_text(summary->files[0].json_path))["transcript"]["segments"].size(), 2u);
  EXPECT_EQ(JsonValue::parse(testing::file_text(summary->files[1].json_path))["transcript"]["segments"].size(), 0u);
}

TEST_F(TranscriptExport, AVideoWithALongVietnameseNameIsExported) {
  std::string name;
  // 67 three-byte letters make a 201-byte name, which must be kept whole.
  for (int letter = 0; letter < 67; ++letter) name += "ệ";  // 201 bytes
  auto summary = export_project_transcripts(
      ProjectAnalysis{1, {analysed("0123456789abcdef", name + ".mp4", kTwoSentences)}}, chosen().string());
  ASSERT_TRUE(summary) << summary.error();
  const std::string base = name + "-0123456789";
  EXPECT_THAT(testing::folder_entries(summary->directory),
              UnorderedElementsAre(base + ".transcript.json", base + ".transcript.srt", base + ".transcript.txt",
                                   "transcript-manifest.json"));
  EXPECT_EQ(JsonValue::parse(testing::file_text(summary->files[0].json_path))["transcript"]["segments"].size(), 2u);
}

// All 5000 stamps from now on are taken as folder names, so the export must add a number instead
// of failing.
TEST_F(TranscriptExport, ATakenFolderNameGetsANumber) {
  // Every name the stamp of the next few seconds could give is taken.
  const std::uint64_t now = *unix_time_ms();
  for (std::uint64_t ms = now; ms < now + 5000; ++ms) {
    fs::create_directory(chosen() / ("clipmora-transcript-" + std::to_string(ms)));
  }
  auto summary =
      export_project_transcripts(ProjectAnalysis{1, {analysed("0123456789abcdef", "a.mp4", {})}}, chosen().string());
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_THAT(fs::path(summary->directory).filename().string(), MatchesRegex("clipmora-transcript-[0-9]+-1"));
  EXPECT_THAT(testing::folder_entries(summary->directory),
              ElementsAre("a-0123456789.transcript.json", "a-0123456789.transcript.srt", "a-0123456789.transcript.txt",
                          "transcript-manifest.json"));
}

// One of two videos is not yet transcribed, and then no videos are given; each case has its own
// error.
TEST_F(TranscriptExport, RefusesIncompleteAnalysesAndMissingFoldersBeforeWriting) {
  AnalyzedSource incomplete = analysed("0123456789abcdef", "b.mp4", {});
  incomplete.analysis.transcript_completed = false;
  const ProjectAnalysis analysis{1, {analysed("fedcba9876543210", "a.mp4", kTwoSentences), incomplete}};
  EXPECT_EQ(export_project_transcripts(analysis, chosen().string()).error(),
            "Cần hoàn tất nhận diện lời thoại cho mọi video trước khi xuất.");
  EXPECT_EQ(export_project_transcripts(ProjectAnalysis{1, {}}, chosen().string()).error(),
            "Chưa có kết quả transcript để xuất.");
  // The refusals come before anything is created in the chosen folder.
  EXPECT_THAT(testing::folder_entries(chosen()), ElementsAre());

  std::ofstream(temp_ / "file") << "x";
  const ProjectAnalysis complete{1, {analysed("fedcba9876543210", "a.mp4", {})}};
  // A blank name after trimming, a missing path and a plain file all get the same error from both
  // export and open.
  for (const std::string directory : {std::string(" "), (temp_ / "missing").string(), (temp_ / "file").string()}) {
    EXPECT_EQ(export_project_transcripts(complete, directory).error(),
              "Thư mục xuất transcript không tồn tại hoặc không phải thư mục.")
        << directory;
    EXPECT_EQ(open_transcript_directory(testing::FakeTools(), directory).error(),
              "Thư mục xuất transcript không tồn tại hoặc không phải thư mục.");
  }
}

// The target is a folder, so replacing it must fail.
TEST_F(TranscriptExport, AFailedWriteLeavesTheTargetAsItWas) {
  fs::create_directories(chosen() / "taken.srt");
  EXPECT_THAT(write_export_file(chosen() / "taken.srt", "x").error(),
              ::testing::StartsWith("Không hoàn tất tệp transcript: "));
  // Only the folder remains, so the temporary file made for the write was removed.
  EXPECT_THAT(testing::folder_entries(chosen()), ElementsAre("taken.srt"));
  // A missing parent folder fails already when the temporary file is created, with its own
  // message.
  EXPECT_THAT(write_export_file(chosen() / "missing" / "a.srt", "x").error(),
              ::testing::StartsWith("Không tạo được tệp transcript tạm: "));
  ASSERT_TRUE(write_export_file(chosen() / "a.srt", "one"));
  // Writing the same path again replaces its content and leaves no extra file beside it.
  ASSERT_TRUE(write_export_file(chosen() / "a.srt", "two"));
  EXPECT_EQ(testing::file_text(chosen() / "a.srt"), "two");
  EXPECT_THAT(testing::folder_entries(chosen()), ElementsAre("a.srt", "taken.srt"));
}

TEST_F(TranscriptExport, OpensTheCanonicalFolderInTheFileManager) {
  testing::FakeTools tools;
  fs::create_directories(chosen() / "export");
  // The leading space is trimmed, and the path with ".." is resolved to its canonical form before
  // it is handed to the file manager.
  ASSERT_TRUE(open_transcript_directory(tools, " " + (chosen() / ".." / "chosen" / "export").string()));
  EXPECT_THAT(tools.opened_folders(), ElementsAre(fs::canonical(chosen() / "export")));
  tools.break_file_manager("No such file or directory");
  // A file manager that cannot start is reported with the start error behind the fixed prefix.
  EXPECT_EQ(open_transcript_directory(tools, (chosen() / "export").string()).error(),
            "Không mở được thư mục transcript: No such file or directory");
}

}  // namespace
}  // namespace clipmora

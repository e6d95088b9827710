// The analysis cache file: its place, the fingerprint that keys it, when a
// stored analysis is reused, and how it is replaced.

#include "analysis/analysis_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "json/json_record.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Creates the missing parent folders first, then writes in binary and truncates, so the bytes land
// exactly as given (the "\r\n\t" suffix below included) and any earlier content is replaced.
void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Spaces and tabs are kept and each turns into '-' rather than being trimmed, '/' becomes '-', an
// empty model gives "small", and the non-ASCII letter in "tiếng" yields a single '-' although it
// is several UTF-8 bytes.
TEST(AnalysisCachePlace, FolderNamesComeFromTheUntrimmedModelText) {
  EXPECT_EQ(cache_folder_name(""), "small");
  EXPECT_EQ(cache_folder_name(" tiny\t"), "-tiny-");
  EXPECT_EQ(cache_folder_name("vinai/PhoWhisper-small"), "vinai-PhoWhisper-small");
  EXPECT_EQ(cache_folder_name("tiếng"), "ti-ng");
  // The file sits under root/analysis-cache, then the source id, then "transcript", then the
  // folder name of the untrimmed model.
  EXPECT_EQ(analysis_cache_file("/root", "0123456789abcdef", " base"),
            fs::path("/root/analysis-cache/0123456789abcdef/transcript/-base/analysis.json"));
}

TEST(AnalysisCachePlace, FingerprintHashesPathSizeAndNanosecondTimeInDecimal) {
  // sha256 of "/v/clip.mp4" "1234" "1700000000123456789"
  EXPECT_EQ(source_fingerprint("/v/clip.mp4", FileMetadata{1234, 1'700'000'000, 123'456'789}),
            "b4bdb542cdddf381166820f5bec3b780da47970fe1eb7284f3c24da3f7272f36");
  // a time before 1970 hashes as "0"; the first second counts its nanoseconds alone
  EXPECT_EQ(source_fingerprint("/v/clip.mp4", FileMetadata{1234, -5, 10}),
            "682bb75c0d99e7064f76d9d267597b233407f01b385a14144005733a4988fe18");
  EXPECT_EQ(source_fingerprint("/v/clip.mp4", FileMetadata{1234, 0, 5}),
            "fde05ab3d5d0e840f535f2bdcb85fcee55fcbbd3100910ba9cd2f5e4cd6d58f1");
}

// Holds one source and one complete analysis whose fingerprint, model and path match what read()
// passes by default, so an untouched file is accepted and each test changes one thing to see it
// refused.
class AnalysisCache : public ::testing::Test {
 protected:
  AnalysisCache() {
    source_.id = "0123456789abcdef";
    source_.path = "/v/clip.mp4";
    analysis_ = RawMediaAnalysis{
        3,
        "/v/clip.mp4",
        "f1",
        "test-tiny",
        true,
        Transcript{
            "vi",
            1.0,
            {TranscriptSegment{
                0, 0, 900, "xin chào", {TranscriptWord{0, 400, "xin", 0.5}, TranscriptWord{400, 900, "chào", 0.75}}}}}};
  }
  fs::path file() const { return temp_ / "analysis.json"; }
  // The defaults equal the fingerprint and model stored in analysis_.
  std::optional<RawMediaAnalysis> read(std::string_view fingerprint = "f1", std::string_view model = "test-tiny") {
    return read_cached_analysis(file(), source_, fingerprint, model);
  }

  testing::TempFolder temp_;
  MediaSource source_;
  RawMediaAnalysis analysis_;
};

// The target folders do not exist yet, so the write must create them.
TEST_F(AnalysisCache, WritesThePrettyFileAndReadsItBack) {
  ASSERT_TRUE(write_cached_analysis(temp_ / "a" / "b" / "analysis.json", analysis_));
  // The stored bytes must equal the serializer's output exactly, not just parse back to the same
  // analysis.
  EXPECT_EQ(testing::file_text(temp_ / "a" / "b" / "analysis.json"), write_analysis_cache_json(analysis_));
  // A single entry shows that no temporary file is left beside the result.
  EXPECT_THAT(testing::folder_entries(temp_ / "a" / "b"), ElementsAre("analysis.json"));
  EXPECT_EQ(read_cached_analysis(temp_ / "a" / "b" / "analysis.json", source_, "f1", "test-tiny"), analysis_);
}

// A label for the failure message and an edit applied to a copy of the valid JSON text.
struct StaleCase {
  std::string what;
  std::function<void(std::string&)> spoil;
};

TEST_F(AnalysisCache, ReusesOnlyAValidFileOfTheSamePathFingerprintAndModel) {
  const std::string valid = write_analysis_cache_json(analysis_);
  // Each `from` must occur in the text: if find returns npos, std::string::replace throws
  // std::out_of_range and the test fails instead of testing the case.
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string& text) { text.replace(text.find(from), from.size(), to); };
  };
  const std::vector<StaleCase> cases = {
      {"engine stamp 1", replace("\"transcriptEngineVersion\": 2", "\"transcriptEngineVersion\": 1")},
      {"no engine stamp", replace("\"transcriptEngineVersion\": 2,", "")},
      {"schema 2", replace("\"schemaVersion\": 3", "\"schemaVersion\": 2")},
      {"incomplete", replace("\"transcriptCompleted\": true", "\"transcriptCompleted\": false")},
      {"other path", replace("/v/clip.mp4", "/v/other.mp4")},
      {"missing member", replace("\"model\": \"test-tiny\",", "")},
      {"text after the object", [](std::string& text) { text += " {}"; }},
      {"not UTF-8", replace("chào", "ch\xff")},
      {"empty", [](std::string& text) { text.clear(); }},
  };
  // Whitespace after the object is accepted, while the "text after the object" case below is
  // refused.
  write_text(file(), valid + " \r\n\t");
  EXPECT_TRUE(read());
  EXPECT_FALSE(read("f2")) << "other fingerprint";
  // The model is compared exactly, so one trailing space makes it another model.
  EXPECT_FALSE(read("f1", "test-tiny ")) << "other model";
  // Every case starts again from the valid text, so each read sees only its one change.
  for (const auto& [what, spoil] : cases) {
    std::string text = valid;
    spoil(text);
    write_text(file(), text);
    EXPECT_FALSE(read()) << what;
  }
  // A missing file reads as no analysis rather than as an error.
  fs::remove(file());
  EXPECT_FALSE(read()) << "no file";
}

// Two separate failures: the folders cannot be made because "blocker" is a file, and the final
// replace fails because a folder holds the target name; each gives its own message prefix.
TEST_F(AnalysisCache, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  write_text(file(), "old");
  write_text(temp_ / "blocker", "a file where a folder should be");
  EXPECT_THAT(write_cached_analysis(temp_ / "blocker" / "x" / "analysis.json", analysis_).error(),
              StartsWith("Không tạo được bộ nhớ đệm phân tích: "));

  fs::create_directories(temp_ / "taken" / "analysis.json");  // a folder cannot be replaced by a file
  EXPECT_THAT(write_cached_analysis(temp_ / "taken" / "analysis.json", analysis_).error(),
              StartsWith("Không lưu được kết quả phân tích: "));
  // Only the blocking folder remains: the failed replace leaves no temporary file behind.
  EXPECT_THAT(testing::folder_entries(temp_ / "taken"), ElementsAre("analysis.json"));
  // The file written first, outside both failed targets, keeps its content.
  EXPECT_EQ(testing::file_text(file()), "old");
}

}  // namespace
}  // namespace clipmora

// Two analyses of the same video at once write the same cache file: each
// write has a temporary file of its own, so the file always holds one whole
// analysis.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "analysis/analysis_cache.h"
#include "json/json_record.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

TEST(AnalysisCacheConcurrency, ConcurrentWritesLeaveOneWholeAnalysis) {
  testing::TempFolder temp;
  const auto file = temp / "cache" / "analysis.json";
  MediaSource source;
  source.path = "/v/clip.mp4";
  std::vector<RawMediaAnalysis> analyses;
  for (int writer = 0; writer < 4; ++writer) {
    const std::string text(1000 * (writer + 1), static_cast<char>('a' + writer));
    analyses.push_back(RawMediaAnalysis{3, source.path, "f", "test-tiny", true,
                                        Transcript{"vi", 1.0, {TranscriptSegment{0, 0, 1, text, {}}}}});
  }
  std::vector<std::thread> writers;
  for (const RawMediaAnalysis& analysis : analyses) {
    writers.emplace_back([&file, &analysis] {
      for (int round = 0; round < 25; ++round) EXPECT_TRUE(write_cached_analysis(file, analysis));
    });
  }
  for (auto& writer : writers) writer.join();

  const auto stored = read_cached_analysis(file, source, "f", "test-tiny");
  ASSERT_TRUE(stored);
  EXPECT_THAT(analyses, ::testing::Contains(*stored));
  EXPECT_THAT(testing::folder_entries(temp / "cache"), ::testing::ElementsAre("analysis.json"));
}

}  // namespace
}  // namespace clipmora

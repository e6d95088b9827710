// Checking a reviewed sentence set against the project's analysis.

#include "ai/final_transcript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

// Exercises validate_final_transcript, which takes a project analysis, one correction per
// recognised sentence and a FinalText choice. It returns either a copy of the analysis with each
// sentence's text replaced by the chosen, trimmed text, or a single error message. `reviewed`
// copies a recognised sentence's ids, times and text into a correction, so the correction matches
// unless a test alters a field. The fixture's complete() lists the corrections in project order:
// a's two sentences, then b's one. Each refusal case alters one thing in a fresh complete set and
// checks the exact message.
AiCorrectedTranscript reviewed(const AnalyzedSource& source, std::size_t segment, std::string corrected,
                               std::string subtitle = "phụ đề") {
  const auto& recognised = source.analysis.transcript.segments[segment];
  AiCorrectedTranscript correction;
  correction.source_id = source.source.id;
  correction.segment_id = recognised.id;
  correction.start_ms = recognised.start_ms;
  correction.end_ms = recognised.end_ms;
  correction.original_text = recognised.text;
  correction.corrected_text = std::move(corrected);
  // The default subtitle is not blank, so only a test that blanks one side trips the emptiness
  // rule.
  correction.subtitle_text = std::move(subtitle);
  return correction;
}

class FinalTranscriptTest : public ::testing::Test {
 protected:
  FinalTranscriptTest() {
    analysis_.schema_version = 1;
    analysis_.sources = {sample_analyzed_source("aaaaaaaaaaaaaaaa", "a.mp4", {"một", "hai"}),
                         sample_analyzed_source("bbbbbbbbbbbbbbbb", "b.mp4", {"ba"})};
  }
  std::vector<AiCorrectedTranscript> complete() const {
    // The padding around " Một. " and "  Ba!  " gives the trimming checks something to remove.
    return {reviewed(analysis_.sources[0], 0, " Một. "), reviewed(analysis_.sources[0], 1, "Hai."),
            reviewed(analysis_.sources[1], 0, "Ba.", "  Ba!  ")};
  }

  ProjectAnalysis analysis_;
};

TEST_F(FinalTranscriptTest, TheChosenTextsReplaceTheRecognisedOnesTrimmed) {
  auto corrected = validate_final_transcript(analysis_, complete(), FinalText::corrected);
  ASSERT_TRUE(corrected) << corrected.error();
  EXPECT_EQ(corrected->sources[0].analysis.transcript.segments[0].text, "Một.");
  // Only the text is replaced; the recognised word timings stay as they were.
  EXPECT_EQ(corrected->sources[0].analysis.transcript.segments[0].words,
            analysis_.sources[0].analysis.transcript.segments[0].words);
  EXPECT_EQ(corrected->sources[1].analysis.transcript.segments[0].text, "Ba.");
  // The same corrections with FinalText::subtitle take subtitle_text, so b's sentence becomes
  // "Ba!" after trimming.
  auto subtitles = validate_final_transcript(analysis_, complete(), FinalText::subtitle);
  ASSERT_TRUE(subtitles) << subtitles.error();
  EXPECT_EQ(subtitles->sources[1].analysis.transcript.segments[0].text, "Ba!");

  // Zero sentences need zero corrections, so an empty set is accepted.
  ProjectAnalysis empty;
  empty.schema_version = 1;
  EXPECT_TRUE(validate_final_transcript(empty, {}, FinalText::corrected));
}

struct RefusedCase {
  std::string label;
  std::function<void(std::vector<AiCorrectedTranscript>&)> change;
  std::string message;
};

TEST_F(FinalTranscriptTest, TheFirstBrokenRuleGivesTheMessage) {
  // Swapping a's two corrections is reported as missing, not as a mismatch, so each correction
  // must sit at its own sentence's position. A one-millisecond change to the end counts as a
  // mismatch, and whitespace-only text counts as empty.
  const std::vector<RefusedCase> cases = {
      {"one short", [](auto& c) { c.pop_back(); }, "Bộ lời đã sửa không đủ số câu của dự án."},
      {"swapped", [](auto& c) { std::swap(c[0], c[1]); }, "Thiếu lời đã sửa cho một câu trong dự án."},
      {"other video", [](auto& c) { c[2].source_id = "cccccccccccccccc"; },
       "Thiếu lời đã sửa cho một câu trong dự án."},
      {"edited original", [](auto& c) { c[1].original_text = "hai!"; }, "Lời đã sửa không còn khớp bản Whisper gốc."},
      {"moved time", [](auto& c) { c[1].end_ms += 1; }, "Lời đã sửa không còn khớp bản Whisper gốc."},
      {"review", [](auto& c) { c[2].needs_review = true; }, "Vẫn còn câu được đánh dấu cần bạn kiểm tra."},
      {"blank", [](auto& c) { c[0].corrected_text = " \n "; }, "Lời đã sửa hoặc phụ đề bị rỗng."},
  };
  for (const auto& [label, change, message] : cases) {
    // The set is rebuilt for each case, so changes never add up.
    auto corrections = complete();
    change(corrections);
    auto result = validate_final_transcript(analysis_, corrections, FinalText::corrected);
    ASSERT_FALSE(result) << label;
    EXPECT_EQ(result.error(), message) << label;
  }
}

TEST_F(FinalTranscriptTest, TwoVideosWithOneIdMeetTheSameSentenceTwice) {
  analysis_.sources[1] = sample_analyzed_source("aaaaaaaaaaaaaaaa", "copy.mp4", {"một"});
  auto corrections = complete();
  // The copy shares a's id, so this correction names the same video as the first two, and a
  // duplicate sentence is expected rather than a missing one.
  corrections[2] = reviewed(analysis_.sources[1], 0, "Một.");
  auto result = validate_final_transcript(analysis_, corrections, FinalText::corrected);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Bộ lời đã sửa có câu bị trùng.");
}

}  // namespace
}  // namespace clipmora::testing

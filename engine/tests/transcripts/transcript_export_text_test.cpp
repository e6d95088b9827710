// The texts of a transcript export: names, SRT cues and the text report.

#include "transcripts/transcript_export_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace clipmora {
namespace {

// srt_time puts a comma before the milliseconds and format_text_time a dot. Hours never wrap at
// 24. 3,723,004 ms is 3,600,000 (1 h) + 120,000 (2 min) + 3,000 (3 s) + 4 ms. 360,000,000 ms is
// 100 hours, so the hour field grows to three digits.
TEST(TranscriptExportText, TimesAreClockTextsWithUnwrappedHours) {
  EXPECT_EQ(srt_time(0), "00:00:00,000");
  EXPECT_EQ(srt_time(3'723'004), "01:02:03,004");
  EXPECT_EQ(srt_time(360'000'000), "100:00:00,000");
  EXPECT_EQ(format_text_time(3'723'004), "01:02:03.004");
}

// Each break character becomes its own space, which is why "\r\n" inside the text yields two
// spaces. Runs of inner spaces are kept. The ends are trimmed, including the trailing no-break
// space, so text that is only a break comes out empty.
TEST(TranscriptExportText, SingleLineTextTurnsLineBreaksIntoSpaces) {
  EXPECT_EQ(single_line_text("  một\r\nhai\nba\u00a0 "), "một  hai ba");
  EXPECT_EQ(single_line_text("\r\n"), "");
  EXPECT_EQ(single_line_text("a  b"), "a  b");
}

// Cue numbers follow position (1, 2), not the segment ids 7 and 0. The zero-length 1000–1000
// segment is stretched to end at 1001. The cue text is flattened and trimmed. An empty transcript
// gives an empty string. A start at the uint64 maximum cannot grow by one, so both ends print as
// that maximum rather than wrapping to zero.
TEST(TranscriptExportText, CuesAreNumberedByPositionAndLastAtLeastOneMillisecond) {
  const Transcript transcript{
      "vi", 1.0, {TranscriptSegment{7, 1000, 1000, "một\r\nhai", {}}, TranscriptSegment{0, 2000, 3500, " ba ", {}}}};
  EXPECT_EQ(export_srt_text(transcript),
            "1\r\n00:00:01,000 --> 00:00:01,001\r\nmột  hai\r\n\r\n"
            "2\r\n00:00:02,000 --> 00:00:03,500\r\nba\r\n\r\n");
  EXPECT_EQ(export_srt_text(Transcript{"vi", 1.0, {}}), "");
  constexpr auto kLast = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(export_srt_cue(0, TranscriptSegment{0, kLast, 0, "x", {}}),
            "1\r\n" + srt_time(kLast) + " --> " + srt_time(kLast) + "\r\nx\r\n\r\n");
}

// Segment headers show id + 1 padded to four digits (0 → #0001, 41 → #0042). Language confidence
// 0.91234 prints with two decimals as 91.23%. The segment average is (0.987 + 0.5) / 2 = 0.7435,
// printed as 74.35%. Word confidences get one decimal. Word text is flattened and trimmed. A
// segment without words reports "không có" for its average.
TEST(TranscriptExportText, TheReportAnnotatesEverySegmentAndWord) {
  AnalyzedSource source;
  source.source.name = "clip.mp4";
  source.source.path = "/v/clip.mp4";
  source.analysis.model = "test-tiny";
  source.analysis.transcript = Transcript{
      "vi",
      0.91234,
      {TranscriptSegment{0,
                         1500,
                         1500,
                         "xin\nchào",
                         {TranscriptWord{1500, 1800, "xin", 0.987}, TranscriptWord{1800, 2400, " chào\r\n", 0.5}}},
       TranscriptSegment{41, 3'723'004, 3'724'000, "im lặng", {}}}};
  EXPECT_EQ(export_text_report(source),
            "TRANSCRIPT GỐC - CLIPMORA\n"
            "Video: clip.mp4\n"
            "Đường dẫn nguồn: /v/clip.mp4\n"
            "Mô hình: test-tiny\n"
            "Ngôn ngữ: vi\n"
            "Độ tin cậy ngôn ngữ: 91.23%\n"
            "Số câu: 2\n"
            "Số từ có mốc riêng: 2\n"
            "\n"
            "#0001 [00:00:01.500 -> 00:00:01.500] [độ tin cậy trung bình: 74.35%]\n"
            "xin chào\n"
            "Từ: xin [00:00:01.500-00:00:01.800; 98.7%] | chào [00:00:01.800-00:00:02.400; 50.0%]\n"
            "\n"
            "#0042 [01:02:03.004 -> 01:02:04.000] [độ tin cậy trung bình: không có]\n"
            "im lặng\n"
            "\n");
}

struct BaseNameCase {
  std::string name;
  std::string id;
  std::string base;
};

// The expected names keep only the last path part after either separator and drop the final
// extension. ":", "?", tab and "|" become "-", surrounding dots and spaces are trimmed, and an
// empty result becomes "video". The id's dots and separators also become "-". A ten-character id
// like "/../../../" turns into ten dashes, and a short id is kept whole.
TEST(TranscriptExportText, BaseNamesStayInsideTheExportFolder) {
  const std::vector<BaseNameCase> cases = {
      {"Clip bán hàng.mp4", "0123456789abcdef", "Clip bán hàng-0123456789"},
      {" .. a:b?c .mov", "0123456789abcdef", "a-b-c-0123456789"},
      {"folder\\inner/real.name.mkv", "0123456789abcdef", "real.name-0123456789"},
      {". . .", "0123456789abcdef", "video-0123456789"},
      {"...", "0123456789abcdef", "video-0123456789"},
      {".mp4", "0123456789abcdef", "mp4-0123456789"},
      {"", "0123456789abcdef", "video-0123456789"},
      {"..", "abc", "video-abc"},
      {"tab\there|x", "abc", "tab-here-x-abc"},
      {"clip.mp4", "/../../../", "clip-----------"},
      {"clip.mp4", "..\\..\\x", "clip-------x"},
      {"clip.mp4", "ngắn", "clip-ngắn"},
  };
  for (const auto& [name, id, base] : cases) {
    MediaSource source;
    source.name = name;
    source.id = id;
    EXPECT_EQ(export_base_name(source), base) << name << " / " << id;
  }
}

// The same taken set is shared across calls, so each result is claimed by later calls. A taken
// name gets the next free "-N" counting from 2. A name that already ends in "-2" gets another "-2"
// appended rather than becoming "-3".
TEST(TranscriptExportText, CollidingBaseNamesGetNumbers) {
  std::set<std::string> taken;
  EXPECT_EQ(unique_export_base_name("clip-0123456789", taken), "clip-0123456789");
  EXPECT_EQ(unique_export_base_name("clip-0123456789", taken), "clip-0123456789-2");
  EXPECT_EQ(unique_export_base_name("clip-0123456789-2", taken), "clip-0123456789-2-2");
  EXPECT_EQ(unique_export_base_name("clip-0123456789", taken), "clip-0123456789-3");
}

}  // namespace
}  // namespace clipmora

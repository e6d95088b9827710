// The caption file of a render: header, styles and the three groups of events.

#include "render/caption_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render/support/render_fixtures.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The exact 1080 × 1920 header, blank lines included. Its sizes and margins (77, 76, 384, 127, 65,
// 595, 106, 134, 61) and outlines match the caption_geometry result below.
const std::string kPortraitHeader =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 1080\n"
    "PlayResY: 1920\n"
    "WrapStyle: 0\n"
    "ScaledBorderAndShadow: yes\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: Subtitle,Segoe UI,77,&H00FFFFFF,&H000000FF,&H00000000,&H64000000,-1,0,0,0,100,100,0,0,1,5,2,2,76,76,384,1\n"
    "Style: HookMain,Segoe UI Black,127,&H0000E1FF,&H000000FF,&H00000000,&H96000000,0,0,0,0,100,100,0,0,1,9,4,2,65,65,"
    "595,1\n"
    "Style: HookHighlight,Segoe UI Black,127,&H00FFFFFF,&H000000FF,&H002A2AE0,&H002A2AE0,0,0,0,0,100,100,0,0,3,15,0,2,"
    "65,65,595,1\n"
    "Style: HookPrice,Segoe UI Black,127,&H00FFFFFF,&H000000FF,&H001A1AD8,&H00000000,0,0,0,0,100,100,0,0,1,9,0,2,65,65,"
    "595,1\n"
    "Style: HookOldPrice,Segoe UI Black,127,&H00E6E6E6,&H000000FF,&H00303030,&H00000000,0,0,0,0,100,100,0,0,1,9,0,2,65,"
    "65,595,1\n"
    "Style: HookCta,Segoe UI Black,127,&H00FFFFFF,&H000000FF,&H00C46A1E,&H00C46A1E,0,0,0,0,100,100,0,0,3,15,0,2,65,65,"
    "595,1\n"
    "Style: Fx,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n"
    "\n"
    "Style: CardShade,Segoe UI,10,&H5A000000,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n"
    "Style: CardTitle,Segoe UI Black,106,&H00FFFFFF,&H000000FF,&H00000000,&H64000000,-1,0,0,0,100,100,0,0,1,7,0,5,76,"
    "76,0,1\n"
    "Style: CardPhone,Segoe UI Black,134,&H0000D7FF,&H000000FF,&H00000000,&H64000000,-1,0,0,0,100,100,0,0,1,7,0,5,76,"
    "76,0,1\n"
    "Style: CardText,Segoe UI,61,&H00FFFFFF,&H000000FF,&H00000000,&H64000000,-1,0,0,0,100,100,0,0,1,5,0,5,76,76,0,1\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// The default cuts last 4 s + 5 s, so end-card events start at 0:00:09.00. Both the option and the
// card are set, since either one alone draws nothing.
RenderRequest with_end_card(EndCard card, std::vector<EditSegment> cuts = {cut("a", 0, 4000), cut("b", 0, 5000)}) {
  RenderRequest request = render_request(std::move(cuts));
  request.options.end_card = true;
  request.end_card = std::move(card);
  return request;
}

// getline drops each newline, so the script's final newline leaves no empty last entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The event lines of the script: everything after the header.
std::vector<std::string> events_of(const std::string& script) {
  // Skips the events Format line itself and keeps only the Dialogue lines after it.
  const auto at = script.find("Format: Layer");
  return lines_of(script.substr(script.find('\n', at) + 1));
}

TEST(CaptionFileTest, SizesAndPositionsFollowTheFrame) {
  // The field order matches the Style lines of kPortraitHeader: sizes, outlines and margins for
  // subtitles, hooks and the card.
  EXPECT_EQ(caption_geometry(1080, 1920), (CaptionGeometry{77, 5, 76, 384, 127, 9, 15, 65, 595, 106, 7, 134, 61}));
  const auto small = caption_geometry(720, 1280);
  EXPECT_EQ(small.subtitle_size, 51u);
  EXPECT_EQ(small.hook_size, 84u);
  EXPECT_EQ(small.title_size, 70u);
  // Sizes are not proportional to the frame. 1440 × 2560 lifts the subtitle size only from 77 to
  // 80, and a 2 × 2 frame still gets 26 and 36 with a bottom margin of 1.
  const auto large = caption_geometry(1440, 2560);
  EXPECT_EQ(large.subtitle_size, 80u);
  EXPECT_EQ(large.title_size, 120u);
  const auto tiny = caption_geometry(2, 2);
  EXPECT_EQ(tiny.subtitle_size, 26u);
  EXPECT_EQ(tiny.phone_size, 36u);
  EXPECT_EQ(tiny.bottom_margin, 1u);
}

// The shade is a vector rectangle over the whole frame on layer 6, fading in over 250 ms. Text
// lines sit on layer 7, centred at x 540 with a 300 ms fade. The title is upper-cased, the phone
// trimmed and the blank third field drawn not at all. The last field has its braces escaped and
// its newline turned into \N.
TEST(CaptionFileTest, TheEndCardFollowsTheCutsWithItsShadeAndItsLines) {
  EndCard card{"Cửa hàng Minh An", " 0909 123 456 ", " \t", "Giao nhanh {trong ngày}\nđổi trả 7 ngày", 3000};
  auto script = build_caption_script(with_end_card(card), {});
  ASSERT_TRUE(script) << script.error();
  // The outer result carries errors; the inner optional is empty when nothing would be drawn.
  ASSERT_TRUE(*script);
  EXPECT_EQ(**script,
            kPortraitHeader +
                "Dialogue: 6,0:00:09.00,0:00:12.00,CardShade,,0,0,0,,{\\an7\\pos(0,0)\\fad(250,0)\\p1}m 0 0 l 1080 0 "
                "1080 1920 0 1920{\\p0}\n"
                "Dialogue: 7,0:00:09.00,0:00:12.00,CardTitle,,0,0,0,,{\\an5\\pos(540,730)\\fad(300,0)}CỬA HÀNG MINH AN\n"
                "Dialogue: 7,0:00:09.00,0:00:12.00,CardPhone,,0,0,0,,{\\an5\\pos(540,922)\\fad(300,0)}0909 123 456\n"
                "Dialogue: 7,0:00:09.00,0:00:12.00,CardText,,0,0,0,,{\\an5\\pos(540,1229)\\fad(300,0)}Giao nhanh "
                "\\{trong ngày\\}\\Nđổi trả 7 ngày\n");
}

TEST(CaptionFileTest, TheEndCardLastsBetweenOneAndAHalfAndEightSeconds) {
  const struct {
    std::uint64_t duration_ms;
    const char* end;
  } cases[] = {{0, "0:00:10.50"}, {1500, "0:00:10.50"}, {4321, "0:00:13.32"}, {8000, "0:00:17.00"}, {20'000, "0:00:17.00"}};
  for (const auto& c : cases) {
    auto script = build_caption_script(with_end_card({"", "0909", "", "", c.duration_ms}), {});
    ASSERT_TRUE(script && *script);
    EXPECT_THAT(events_of(**script),
                ElementsAre(StartsWith(std::string("Dialogue: 6,0:00:09.00,") + c.end + ",CardShade,"),
                            std::string("Dialogue: 7,0:00:09.00,") + c.end +
                                ",CardPhone,,0,0,0,,{\\an5\\pos(540,922)\\fad(300,0)}0909"))
        << c.duration_ms;
  }
}

TEST(CaptionFileTest, NoFileWhenNothingWouldBeDrawn) {
  RenderRequest request = render_request({cut("a", 0, 4000)});
  // With no subtitles, no hooks and no card, the inner optional is empty rather than a header-only
  // script.
  EXPECT_EQ(*build_caption_script(request, {}), std::nullopt);
  request.end_card = EndCard{"Shop", "0909", "", "", 3000};  // the option is off
  EXPECT_EQ(*build_caption_script(request, {}), std::nullopt);
  request.options.end_card = true;
  // Every field is whitespace only, U+3000 included, so every line trims to nothing.
  request.end_card = EndCard{" ", "\t", "\n", "\xe3\x80\x80", 3000};  // blank lines only
  EXPECT_EQ(*build_caption_script(request, {}), std::nullopt);
  request.end_card.reset();
  EXPECT_EQ(*build_caption_script(request, {}), std::nullopt);

  TempFolder folder;
  // With nothing to draw, no file is created and the result holds no path.
  auto written = write_caption_file(request, {}, folder.path());
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, std::nullopt);
  EXPECT_THAT(folder_entries(folder.path()), IsEmpty());
}

TEST(CaptionFileTest, SubtitlesNeedAnAnalysisAndSpokenWordsInTheCuts) {
  RenderRequest request = render_request({cut("a", 0, 4000)});
  request.options.burn_subtitles = true;
  request.end_card = EndCard{"Shop", "", "", "", 3000};
  request.options.end_card = true;
  auto without = build_caption_script(request, {});
  ASSERT_FALSE(without);
  // Burned subtitles without an analysis are an error, even though the end card alone would draw
  // something.
  EXPECT_EQ(without.error(), "Bạn đã bật phụ đề nhưng dự án chưa có kết quả phân tích lời thoại.");

  request.analysis = ProjectAnalysis{1, {analysed_video("a", {spoken_sentence({{"ngoài", 5000, 5400}}) })}};
  auto outside = build_caption_script(request, {});
  ASSERT_FALSE(outside);
  // The only spoken word starts at 5 s, outside the 0–4 s cut, so no sentence falls inside the
  // cuts.
  EXPECT_EQ(outside.error(), "Không có câu thoại nào nằm trong các đoạn được chọn để ghép phụ đề.");

  request.plan.segments.clear();
  // With no segments left, the same error comes back.
  EXPECT_EQ(build_caption_script(request, {}).error(), outside.error());
}

TEST(CaptionFileTest, SubtitlesComeFirstThenHooksThenTheEndCard) {
  RenderRequest request = with_end_card({"Shop", "", "", "", 3000}, {cut("a", 0, 6000)});
  request.options.burn_subtitles = true;
  request.plan.keywords = {"giá sốc", "!!"};
  request.analysis = ProjectAnalysis{
      1, {analysed_video("a", {spoken_sentence({{"giá", 1000, 1300}, {"sốc", 1300, 1600}, {"quá", 1600, 1900}})})}};
  const std::vector<HookOverlay> hooks = {{"GIÁ SỐC", 2000, 4000, std::nullopt, HookStyle::highlight},
                                          {"MUA", 4000, 5800, std::nullopt, HookStyle::cta}};
  auto script = build_caption_script(request, hooks);
  ASSERT_TRUE(script && *script);
  std::vector<std::string> order;
  // Searching from index 12 skips the comma after the one-digit layer and stops after the start
  // time.
  for (const auto& event : events_of(**script)) order.push_back(event.substr(0, event.find(',', 12) + 1));
  // Subtitles on layer 0 come one event per word, at each word's start. Then twelve hook events on
  // layers 2 and 3, then the card's layers 6 and 7 at the 6 s end of the cut.
  EXPECT_THAT(order, ElementsAre("Dialogue: 0,0:00:01.00,", "Dialogue: 0,0:00:01.30,", "Dialogue: 0,0:00:01.60,",
                                 "Dialogue: 2,0:00:02.00,", "Dialogue: 2,0:00:04.00,", "Dialogue: 3,0:00:04.00,",
                                 "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,",
                                 "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,",
                                 "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,", "Dialogue: 3,0:00:04.00,",
                                 "Dialogue: 6,0:00:06.00,", "Dialogue: 7,0:00:06.00,"));
  // Words of the keyword "giá sốc" get an outline colour and border 13, each closed by {\r}. GIÁ
  // also gets a fill colour. "quá" stays plain, and the keyword "!!" matches nothing.
  EXPECT_THAT(**script, HasSubstr(",Subtitle,,0,0,0,,{\\3c&H2A2AE0&\\bord13\\1c&H00E1FF&}GIÁ{\\r} "
                                  "{\\3c&H2A2AE0&\\bord13}SỐC{\\r} quá\n"));
}

TEST(CaptionFileTest, TheFileIsWrittenUnderANewHiddenNameInTheFolder) {
  const RenderRequest request = with_end_card({"Shop", "", "", "", 3000});
  TempFolder folder;
  auto first = write_caption_file(request, {}, folder.path());
  auto second = write_caption_file(request, {}, folder.path());
  ASSERT_TRUE(first && *first) << (first ? "" : first.error());
  ASSERT_TRUE(second && *second);
  // Each call creates a new file under a fresh name, so two writes never share a file.
  EXPECT_NE(**first, **second);
  // A dot-prefixed name holding a random version-4 UUID: the version digit is 4 and the variant
  // digit is 8 to b.
  const std::regex name(R"(\.subtitles-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.ass)");
  EXPECT_TRUE(std::regex_match((*first)->filename().string(), name)) << **first;
  EXPECT_EQ((*first)->parent_path(), folder.path());
  // The file's bytes are exactly the script that build_caption_script returns.
  EXPECT_EQ(file_text(**first), **build_caption_script(request, {}));

  // A folder that does not exist turns into an error with a fixed prefix, not an exception.
  auto missing = write_caption_file(request, {}, folder / "khong-co");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("Không tạo được phụ đề tạm: "));
}

}  // namespace
}  // namespace clipmora::testing
